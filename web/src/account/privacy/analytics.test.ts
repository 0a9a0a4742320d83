import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ANALYTICS_SCRIPT_ID, analytics_page_kind, apply_analytics_choice, save_privacy_choice } from './analytics';
import { PRIVACY_PREFERENCE_KEY, read_privacy_preference, write_privacy_choice } from './privacy_preference';

const DAY_MS = 86_400_000;
const tag = () => document.getElementById(ANALYTICS_SCRIPT_ID) as HTMLScriptElement | null;

function clear_cookies() {
  for (const part of document.cookie.split(';')) {
    const name = part.trim().split('=')[0];
    if (name) document.cookie = `${name}=; Max-Age=0; path=/`;
  }
}

beforeEach(() => {
  vi.stubEnv('VITE_ANALYTICS_MEASUREMENT_ID', 'G-TEST0000');
  vi.stubEnv('VITE_ANALYTICS_CONTAINER_ID', 'GTM-TEST000');
  vi.stubEnv('VITE_ANALYTICS_TAG_URL', '/analytics/tag-stand-in.js');
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  tag()?.remove();
  window.localStorage.clear();
  window.sessionStorage.clear();
  clear_cookies();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  window.history.replaceState(null, '', '/');
});

describe('the stored privacy choice', () => {
  it('holds for 90 days less a moment, and not from the 90th day on', () => {
    const saved = write_privacy_choice(true, 1_000_000);
    expect(saved?.analytics).toBe(true);
    expect(read_privacy_preference(1_000_000 + 90 * DAY_MS - 1)?.analytics).toBe(true);
    expect(read_privacy_preference(1_000_000 + 90 * DAY_MS)).toBeNull();
  });

  it.each([
    ['not JSON', 'nonsense'],
    ['another version', JSON.stringify({ analytics: true, savedAt: 1, version: 2 })],
    ['a choice saved in the future', JSON.stringify({ analytics: true, savedAt: 5_000, version: 1 })],
  ])('counts a stored value that is %s as no choice', (_name, text) => {
    window.localStorage.setItem(PRIVACY_PREFERENCE_KEY, text);
    expect(read_privacy_preference(1_000)).toBeNull();
  });

  it('is saved as "essential" under Global Privacy Control or Do Not Track, whatever was asked', () => {
    vi.stubGlobal('navigator', { ...navigator, globalPrivacyControl: true });
    expect(write_privacy_choice(true)?.analytics).toBe(false);
    vi.stubGlobal('navigator', { ...navigator, globalPrivacyControl: false, doNotTrack: '1' });
    expect(write_privacy_choice(true)?.analytics).toBe(false);
    expect(document.cookie).toContain('ostrabel_privacy_choice_v1=essential');
  });

  it('is saved as "essential" in a browser that holds account or business data', () => {
    window.localStorage.setItem('lindenvale.supabase.session', '{}');
    expect(write_privacy_choice(true)?.analytics).toBe(false);
  });
});

describe('the analytics tag', () => {
  it('loads the local tag only after the visitor allowed it, and goes with its cookies when they decline', () => {
    apply_analytics_choice();
    expect(tag()).toBeNull();
    save_privacy_choice(true);
    expect(tag()?.src).toBe(`${window.location.origin}/analytics/tag-stand-in.js?id=GTM-TEST000`);
    document.cookie = '_ga=GA1.1.123; path=/';
    save_privacy_choice(false);
    expect(tag()).toBeNull();
    expect(document.cookie).not.toContain('_ga=');
    expect(document.cookie).toContain('ostrabel_privacy_choice_v1=essential');
  });

  it('stays off without the deployment values', () => {
    vi.stubEnv('VITE_ANALYTICS_MEASUREMENT_ID', '');
    save_privacy_choice(true);
    expect(tag()).toBeNull();
  });

  it.each([
    ['/', '', 'website'],
    ['/?view=support', '', 'support'],
    ['/?legal=privacy', '', 'policy-privacy'],
    ['/?legal=license', '', null],
    ['/?view=signin', '', null],
    ['/', '#page=invoices', null],
    ['/?type=recovery', '', null],
  ])('names %s%s as %s', (path, hash, kind) => {
    window.history.replaceState(null, '', path + hash);
    expect(analytics_page_kind()).toBe(kind);
  });
});
