// The accounts and business of web mode on this machine: the owner's business already holds
// records, which its members read and only writers may change.
import { describe, expect, it } from 'vitest';
import { DEMO_PASSWORD, DEMO_SEED } from '../src/demo.js';
import { use_backend } from './harness.js';

const backend = use_backend();

describe('the web-mode demo seed', () => {
  it('gives the owner a business with records that the viewer reads but cannot change', async () => {
    await backend.seed(DEMO_SEED);
    const read = async (email: string) => {
      const token = (await backend.sign_in(email, DEMO_PASSWORD)).access_token;
      const workspaces = await backend.call('GET', '/rest/v1/workspaces?select=id,name&order=id.asc&limit=500', {
        token,
      });
      const records = await backend.call(
        'GET',
        '/rest/v1/module_records?select=id,workspace_id,module_id,data_json&order=id.asc&limit=500',
        { token },
      );
      return {
        token,
        workspaces: workspaces.body,
        records: records.body as { module_id: string; data_json: string }[],
      };
    };
    const owner = await read('owner@ostrabel.test');
    expect(owner.workspaces).toEqual([{ id: 'ws_demo_lindenvale_services', name: 'Lindenvale Services' }]);
    expect(owner.records.map((r) => r.module_id).sort()).toEqual(['contacts', 'contacts', 'leads', 'tasks']);
    expect(owner.records.every((r) => typeof JSON.parse(r.data_json) === 'object')).toBe(true);

    const viewer = await read('viewer@ostrabel.test');
    expect(viewer.records).toEqual(owner.records);
    const refused = await backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token: viewer.token,
      body: [{ ...owner.records[0], data_json: '{"name":"changed"}' }],
      headers: { Prefer: 'resolution=merge-duplicates,return=minimal' },
    });
    expect(refused.status).toBe(403);
  });
});
