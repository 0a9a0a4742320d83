// Tiny rows and sessions for the synchronisation tests.
import type { ModuleRecord, Workspace } from '../../../../data/types';
import type { Session } from '../../../session';
import { empty_snapshot, type DataSnapshot } from '../types';

export const T0 = '2026-03-01T10:00:00.000Z';
export const T1 = '2026-03-01T11:00:00.000Z';
export const T2 = '2026-03-01T12:00:00.000Z';

export function record(
  id: string,
  module_id: string,
  data: Record<string, string> = {},
  updated_at = T0,
  workspace_id = 'ws_a',
): ModuleRecord {
  return { id, workspace_id, module_id, data_json: JSON.stringify(data), created_at: T0, updated_at };
}

export const workspace = (id = 'ws_a'): Workspace => ({
  id,
  name: 'Harbor Plumbing',
  industry: 'Plumber',
  created_at: T0,
});

export function business(records: ModuleRecord[] = []): DataSnapshot {
  return { ...empty_snapshot(), workspaces: [workspace()], records };
}

export function session(user_id = 'user-owner', pin_profile = false): Session {
  return {
    access_token: `token-${user_id}`,
    refresh_token: 'refresh',
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    user: {
      id: user_id,
      email: `${user_id}@example.test`,
      app_metadata: pin_profile ? { company_pin_profile: true } : {},
    },
  };
}
