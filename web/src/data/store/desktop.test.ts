import { afterEach, describe, expect, it } from 'vitest';
import { list_workspaces } from './desktop';
import { LOCAL_SCHEMA_STATEMENTS } from './schema';

// Opening the database creates its schema, one statement per call, before anything else runs.
const OPEN = ['sql.load', ...LOCAL_SCHEMA_STATEMENTS.map(() => 'sql.execute')];

const UNREADABLE = 'Could not open the local business database: file is not a database';

// A bridge whose first `sql.load` fails, as the host's does for a file that is no database.
function install_bridge(failed_loads: number): string[] {
  const calls: string[] = [];
  window.__OSTRABEL_HOST__ = {
    invoke: async (cmd, args) => {
      calls.push(cmd);
      if (cmd === 'sql.load') {
        if (calls.filter((c) => c === 'sql.load').length <= failed_loads) throw UNREADABLE;
        return args?.url;
      }
      if (cmd === 'sql.select') return [];
      if (cmd === 'sql.execute') return { rowsAffected: 0, lastInsertId: 0 };
      throw `Command ${cmd} not found`;
    },
    listen: () => 0,
    unlisten: () => undefined,
  };
  return calls;
}

describe("the page's handle on lindenvale.db", () => {
  afterEach(() => {
    delete window.__OSTRABEL_HOST__;
  });

  it('loads the database and creates its schema once, and keeps the handle', async () => {
    const calls = install_bridge(0);
    await list_workspaces();
    await list_workspaces();
    expect(calls).toEqual([...OPEN, 'sql.select', 'sql.select']);
  });

  it("answers a failed load with the host's reason and loads afresh on the next use", async () => {
    const calls = install_bridge(1);
    await expect(list_workspaces()).rejects.toBe(UNREADABLE);
    expect(await list_workspaces()).toEqual([]);
    expect(await list_workspaces()).toEqual([]);
    expect(calls).toEqual(['sql.load', ...OPEN, 'sql.select', 'sql.select']);
  });
});
