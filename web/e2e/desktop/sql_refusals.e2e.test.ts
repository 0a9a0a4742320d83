// The page's SQL service through the real bridge cannot be turned against the host: what it
// refuses answers a sentence, runs nothing, and the executable keeps serving.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { startDesktop, type Desktop } from './harness';

const NOT_RUN = 'The SQL statement was not run: ';
const ONE_STATEMENT = `${NOT_RUN}a call may hold only one statement, and this one holds more.`;
const ATTACH = `${NOT_RUN}attaching or detaching a database file is not authorized.`;
const WRITABLE_SCHEMA = `${NOT_RUN}the writable_schema setting is not authorized.`;
const TOKENIZER = `${NOT_RUN}the fts3_tokenizer function is not authorized.`;

describe('the SQL service of the desktop', () => {
  let app: Desktop;
  let db: string;
  beforeAll(async () => {
    app = await startDesktop();
    db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    await app.invoke('sql.execute', { db, query: 'CREATE TABLE IF NOT EXISTS probe (n INTEGER)', values: [] });
  });
  afterAll(async () => {
    await app?.close();
  });

  it('refuses what could reach past the database, runs none of it, and keeps serving', async () => {
    const cases: { cmd: 'sql.execute' | 'sql.select'; query: string; values: unknown[]; message: string }[] = [
      { cmd: 'sql.select', query: "SELECT fts3_tokenizer('simple')", values: [], message: TOKENIZER },
      {
        cmd: 'sql.select',
        query: "SELECT fts3_tokenizer('simple', x'0000000000000000')",
        values: [],
        message: TOKENIZER,
      },
      { cmd: 'sql.execute', query: 'PRAGMA writable_schema = ON', values: [], message: WRITABLE_SCHEMA },
      { cmd: 'sql.select', query: 'SELECT * FROM pragma_writable_schema', values: [], message: WRITABLE_SCHEMA },
      { cmd: 'sql.execute', query: "ATTACH DATABASE 'other.db' AS other", values: [], message: ATTACH },
      { cmd: 'sql.execute', query: 'VACUUM INTO ?', values: [join(app.dataDir, 'copy.db')], message: ATTACH },
      {
        cmd: 'sql.select',
        query: "SELECT load_extension('libsqlite3.so.0')",
        values: [],
        message: `${NOT_RUN}loading extensions is not authorized.`,
      },
      {
        cmd: 'sql.execute',
        query: 'INSERT INTO probe VALUES (1); DROP TABLE probe',
        values: [],
        message: ONE_STATEMENT,
      },
      { cmd: 'sql.select', query: 'SELECT 1; SELECT 2', values: [], message: ONE_STATEMENT },
      {
        cmd: 'sql.execute',
        query: 'INSERT INTO probe VALUES (?)',
        values: [],
        message: `${NOT_RUN}it takes 1 value, but 0 values were given.`,
      },
      {
        cmd: 'sql.execute',
        query: 'INSERT INTO probe VALUES (?)',
        values: [1, 2],
        message: `${NOT_RUN}it takes 1 value, but 2 values were given.`,
      },
      {
        cmd: 'sql.execute',
        query: 'UPDATE sqlite_schema SET sql = ? WHERE name = ?',
        values: ['x', 'probe'],
        message: 'Could not change the local database: table sqlite_master may not be modified',
      },
    ];
    for (const c of cases) {
      await expect(app.invoke(c.cmd, { db, query: c.query, values: c.values }), c.query).rejects.toHaveProperty(
        'message',
        c.message,
      );
      expect(
        await app.invoke('sql.select', { db, query: 'SELECT count(*) AS n FROM probe', values: [] }),
        c.query,
      ).toEqual([{ n: 0 }]);
    }
    expect(() => process.kill(app.pid, 0)).not.toThrow();
    expect(await app.invoke('read_pending_crash_report')).toBeNull();
    expect(await app.invoke('sql.execute', { db, query: 'INSERT INTO probe VALUES (?)', values: [5] })).toEqual({
      rowsAffected: 1,
      lastInsertId: 1,
    });
  });

  it("runs lindenvale.db with a write-ahead log and the host commands' busy timeout", async () => {
    expect(await app.invoke('sql.select', { db, query: 'PRAGMA journal_mode', values: [] })).toEqual([
      { journal_mode: 'wal' },
    ]);
    expect(await app.invoke('sql.select', { db, query: 'PRAGMA busy_timeout', values: [] })).toEqual([
      { timeout: 10_000 },
    ]);
  });
});
