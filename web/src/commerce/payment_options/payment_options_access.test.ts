import { afterEach, describe, expect, it, vi } from 'vitest';

const cloud = vi.hoisted(() => ({ enabled: false }));
vi.mock('../../account/hosted/config', () => ({ is_cloud_enabled: () => cloud.enabled }));

const { check_payment_options_access, OWNER_OR_ADMIN_ONLY } = await import('./payment_options_access');

afterEach(() => {
  cloud.enabled = false;
});

describe('check_payment_options_access', () => {
  it('lets the person at the desktop change the options', async () => {
    await expect(check_payment_options_access('ws_1')).resolves.toBeUndefined();
  });

  it('refuses in web mode until the signed-in role can be checked', async () => {
    cloud.enabled = true;
    await expect(check_payment_options_access('ws_1')).rejects.toThrow(OWNER_OR_ADMIN_ONLY);
  });
});
