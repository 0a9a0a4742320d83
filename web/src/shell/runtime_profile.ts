// The texts that differ by runtime: shown by the shell, the records pages and the settings page.
import { runtime_mode, type RuntimeKind } from '../host/runtime';

export interface RuntimeProfile {
  runtime: RuntimeKind;
  opening: string;
  footer: string;
  storage: string;
  mode: string;
  workspace: string;
  loadingRecords: string;
  dataScope: string;
  settingsSubtitle: string;
  privacy: string;
}

const PROFILES: Readonly<Record<RuntimeKind, Readonly<RuntimeProfile>>> = {
  desktop: {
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
  'hosted-web': {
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
  'browser-dev': {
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
};

/** The texts of one runtime kind (by default the runtime of this page). */
export function runtime_profile_texts(kind: RuntimeKind = runtime_mode()): RuntimeProfile {
  return { ...PROFILES[kind] };
}
