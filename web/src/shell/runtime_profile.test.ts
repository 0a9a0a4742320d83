import { afterEach, describe, expect, it } from 'vitest';
import { runtime_profile_texts } from './runtime_profile';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';

let host: FakeDesktopHost | null = null;

afterEach(() => {
  host?.uninstall();
  host = null;
});

describe('runtime_profile_texts', () => {
  it('follows the runtime of the page by default', () => {
    expect(runtime_profile_texts().runtime).toBe('browser-dev');
    host = install_fake_desktop_host();
    expect(runtime_profile_texts()).toMatchObject({
      runtime: 'desktop',
      storage: 'On this computer',
      footer: 'Desktop · offline-capable',
    });
  });

  it.each([
    {
      runtime: 'desktop',
      opening: 'Opening your local business database.',
      footer: 'Desktop · offline-capable',
      storage: 'On this computer',
      mode: 'Desktop',
      workspace: 'Local workspace',
      loadingRecords: 'Loading local records…',
      dataScope: 'Local data',
      settingsSubtitle: 'Manage offline data protection and application settings.',
      privacy:
        'Core business data stays in the local desktop database. Desktop records do not synchronize with the hosted website. Record backups exclude cloud photos, login sessions and browser profiles. Keep a separate copy of your backup and recovery key.',
    },
    {
      runtime: 'hosted-web',
      opening: 'Opening your browser workspace.',
      footer: 'Hosted web · cloud sync when signed in',
      storage: 'Browser + signed-in cloud',
      mode: 'Hosted web',
      workspace: 'Hosted workspace',
      loadingRecords: 'Loading workspace records…',
      dataScope: 'Browser + cloud when signed in',
      settingsSubtitle: 'Manage hosted data protection and application settings.',
      privacy:
        'Hosted access keeps a browser copy and synchronizes signed-in workspaces to Supabase. Desktop records remain separate. Record exports exclude hosted photo bytes and login sessions; photos need separate recovery. Guest preview data stays in this browser.',
    },
    {
      runtime: 'browser-dev',
      opening: 'Opening your browser workspace.',
      footer: 'Browser development · local data',
      storage: 'Browser local',
      mode: 'Development',
      workspace: 'Browser workspace',
      loadingRecords: 'Loading browser records…',
      dataScope: 'Browser-local data',
      settingsSubtitle: 'Manage browser data protection and application settings.',
      privacy: 'Browser development data stays in local storage unless cloud sync is configured and you sign in.',
    },
  ] as const)('holds the texts of $runtime word for word', (profile) => {
    expect(runtime_profile_texts(profile.runtime)).toEqual(profile);
  });

  it('gives each kind its own texts, and copies callers cannot change', () => {
    const kinds = ['desktop', 'hosted-web', 'browser-dev'] as const;
    const footers = kinds.map((kind) => runtime_profile_texts(kind).footer);
    expect(new Set(footers).size).toBe(3);
    runtime_profile_texts('hosted-web').mode = 'changed';
    expect(runtime_profile_texts('hosted-web').mode).toBe('Hosted web');
    expect(runtime_profile_texts('hosted-web').opening).toBe(runtime_profile_texts('browser-dev').opening);
  });
});
