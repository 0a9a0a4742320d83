import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOCAL_SCHEMA_STATEMENTS } from '../../src/data/store/schema';
import { startDesktop, waitFor, type Desktop } from './harness';

describe('the desktop bridge', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('answers a host command with its value', async () => {
    expect(await app.invoke('read_pending_crash_report')).toBeNull();
  });

  it('refuses names that are no granted command, before any handler', async () => {
    for (const name of ['Commit_inventory_adjustment', 'commit_inventory_adjustment ', 'updater.check', 'nothing']) {
      await expect(app.invoke(name, {})).rejects.toThrow(new RegExp(`^Command ${name} not allowed by ACL$`));
    }
  });

  it('answers a granted name without a handler as not found', async () => {
    await expect(app.invoke('window.title')).rejects.toThrow(/^Command window\.title not found$/);
  });

  it("reports argument errors in the reader's words", async () => {
    await expect(
      app.invoke('write_protected_backup', { directory: app.dataDir, contents: '', retention: -1 }),
    ).rejects.toThrow(/^invalid args `retention` for command `write_protected_backup`: /);
    const record = {
      id: 'rec_1',
      workspace_id: 'ws_1',
      module_id: 'inventory',
      data_json: '{}',
      created_at: '',
      updated_at: '',
    };
    await expect(app.invoke('commit_inventory_adjustment', { before: record, movement: record })).rejects.toThrow(
      'command commit_inventory_adjustment missing required key nextData',
    );
  });

  it('answers messages that are no command call with a clear message, and keeps serving', async () => {
    const replies = await app.executeAsync<unknown[]>(`const done = arguments[arguments.length - 1];
      const channel = window.webkit.messageHandlers.ostrabel;
      const sent = [{ cmd: 'read_pending_crash_report' }, 'not json', '{"args":{}}', '{"cmd":7}', '[1]',
        '{"cmd":"list_protected_backups","args":"backups"}'];
      Promise.all(sent.map((m) => channel.postMessage(m).then((text) => JSON.parse(text))))
        .then(done, (e) => done([String(e)]));`);
    const unreadable = { ok: false, error: 'The command call could not be read.' };
    expect(replies).toEqual([
      unreadable,
      unreadable,
      unreadable,
      unreadable,
      unreadable,
      { ok: false, error: 'command list_protected_backups missing required key directory' },
    ]);
    expect(await app.invoke('read_pending_crash_report')).toBeNull();
  });

  it('runs the SQL service on a database in the data folder', async () => {
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    expect(db).toBe('sqlite:lindenvale.db');
    await app.invoke('sql.execute', { db, query: 'CREATE TABLE t (n INTEGER, s TEXT, r REAL)', values: [] });
    expect(
      await app.invoke('sql.execute', {
        db,
        query: 'INSERT INTO t VALUES (?, ?, ?), (?, ?, ?)',
        values: [1, 'a', 1.5, 2, null, null],
      }),
    ).toEqual({ rowsAffected: 2, lastInsertId: 2 });
    expect(
      await app.invoke('sql.select', { db, query: 'SELECT * FROM t WHERE n >= ? ORDER BY n', values: [1] }),
    ).toEqual([
      { n: 1, s: 'a', r: 1.5 },
      { n: 2, s: null, r: null },
    ]);
    await expect(app.invoke('sql.load', { url: 'sqlite:../x.db' })).rejects.toThrow(/is not allowed/);
    await expect(app.invoke('sql.execute', { db, query: "ATTACH 'other.db' AS other", values: [] })).rejects.toThrow(
      /not authorized/,
    );
  });

  it('answers spawned commands that read the database the page writes', async () => {
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    for (const query of LOCAL_SCHEMA_STATEMENTS) await app.invoke('sql.execute', { db, query, values: [] });
    await app.invoke('sql.execute', {
      db,
      query: 'INSERT INTO workspaces (id, name, industry, created_at) VALUES (?, ?, ?, ?)',
      values: ['ws_1', 'Harbour Plumbing', 'Plumbing', '2026-01-02T03:04:05.000Z'],
    });
    const bundle = await app.invoke<{ version: number; workspaces: { id: string; name: string }[] }>(
      'export_desktop_backup',
    );
    expect(bundle.version).toBe(1);
    expect(bundle.workspaces.map((w) => [w.id, w.name])).toEqual([['ws_1', 'Harbour Plumbing']]);
  });

  it('carries a large call and a long answer whole, whatever characters fall where they are cut', async () => {
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    await app.invoke('sql.execute', { db, query: 'CREATE TABLE IF NOT EXISTS big (n INTEGER, s TEXT)', values: [] });
    const echoed = await app.executeAsync<{ same: boolean[]; length: number } | string>(
      `
      const [db, done] = arguments;
      const host = window.__OSTRABEL_HOST__;
      // Characters of one to four bytes in UTF-8 and two in JavaScript, and escapes, everywhere.
      const pieces = ['a', 'é', '€', '😀', '"', '\\\\', '\\n', '\\u0001'];
      const texts = [0, 1, 2].map((k) => Array.from({ length: 300000 + k }, (_, i) => pieces[(i * 7 + k) % pieces.length]).join(''));
      (async () => {
        for (let n = 0; n < texts.length; n += 1) {
          await host.invoke('sql.execute', { db, query: 'INSERT INTO big (n, s) VALUES (?, ?)', values: [n, texts[n]] });
        }
        const rows = await host.invoke('sql.select', { db, query: 'SELECT n, s FROM big ORDER BY n', values: [] });
        done({ same: rows.map((row, n) => row.s === texts[n]), length: JSON.stringify(rows).length });
      })().catch((e) => done(String(e)));`,
      [db],
    );
    expect(echoed).toEqual({ same: [true, true, true], length: expect.any(Number) });
    expect((echoed as { length: number }).length).toBeGreaterThan(3 * 300000);
  });

  it('leaves a long answer with the page that called, to be taken once', async () => {
    const db = await app.invoke<string>('sql.load', { url: 'sqlite:lindenvale.db' });
    await app.invoke('sql.execute', { db, query: 'CREATE TABLE IF NOT EXISTS long (s TEXT)', values: [] });
    await app.invoke('sql.execute', { db, query: 'INSERT INTO long VALUES (?)', values: ['l'.repeat(400_000)] });
    const call = JSON.stringify({ cmd: 'sql.select', args: { db, query: 'SELECT s FROM long', values: [] } });
    const taken = await app.executeAsync<Record<string, unknown>>(
      `const [call, done] = arguments;
      const channel = window.webkit.messageHandlers.ostrabel;
      const shared = window.__OSTRABEL_SHARED__;
      (async () => {
        const head = await channel.postMessage(call);
        const id = head.slice('#reply '.length);
        const first = shared.take(id);
        const again = shared.take(id);
        const left = (await channel.postMessage(call)).slice('#reply '.length);
        sessionStorage.setItem('left-reply', left);
        done({ head: head.slice(0, 7), id, first: first.table.columns[0][0].length, again: again === undefined, other: left !== id });
      })().catch((e) => done({ error: String(e) }));`,
      [call],
    );
    expect(taken).toEqual({
      head: '#reply ',
      id: expect.stringMatching(/^[0-9a-f]{32}$/),
      first: 400_000,
      again: true,
      other: true,
    });
    // The answer left untaken is gone with its page.
    await app.execute('location.reload()');
    await waitFor(
      'the reloaded page',
      20_000,
      async () =>
        (await app.execute<boolean>(
          "return document.readyState === 'complete' && typeof window.__OSTRABEL_HOST__ === 'object'",
        )) || undefined,
    );
    expect(
      await app.execute<boolean>(
        "return window.__OSTRABEL_SHARED__.take(sessionStorage.getItem('left-reply')) === undefined",
      ),
    ).toBe(true);
  });

  it('refuses a large call the page may not make', async () => {
    await expect(app.invoke('updater.check', { text: 'x'.repeat(300_000) })).rejects.toThrow(
      /^Command updater\.check not allowed by ACL$/,
    );
  });

  it("delivers host events to the page's listeners until they stop listening", async () => {
    const seen = await app.execute(`const host = window.__OSTRABEL_HOST__;
      const seen = [];
      const id = host.listen('desktop-update-progress', (payload) => seen.push(payload));
      host.__emit('desktop-update-progress', { downloaded: 1 });
      host.unlisten('desktop-update-progress', id);
      host.__emit('desktop-update-progress', { downloaded: 2 });
      return seen;`);
    expect(seen).toEqual([{ downloaded: 1 }]);
  });

  it('gives an outside page shown in the main window nothing', async () => {
    await app.webdriver('POST', '/url', { url: 'data:text/html,<title>outside</title>' });
    try {
      // The application's page may still be showing for a while after the navigation was asked for.
      await waitFor(
        'the outside page',
        20_000,
        async () => (await app.execute<string>('return document.title')) === 'outside' || undefined,
      );
      const reply = await app.executeAsync<unknown>(`const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.ostrabel.postMessage('{"cmd":"read_pending_crash_report","args":{}}')
          .then((text) => done(JSON.parse(text)), (e) => done(String(e)));`);
      expect(reply).toEqual({ ok: false, error: 'Command read_pending_crash_report not allowed by ACL' });
    } finally {
      await app.webdriver('POST', '/url', { url: 'app://localhost/' });
    }
    expect(await app.invoke('read_pending_crash_report')).toBeNull();
  });

  it('drops the answers of spawned commands whose page has gone away', async () => {
    // The mark tells the old page from the reloaded one, which may still be showing for a while
    // after the reload was asked for.
    await app.execute(`window.__before_reload = true;
      for (let i = 0; i < 50; i += 1) window.__OSTRABEL_HOST__.invoke('export_desktop_backup').catch(() => {});
      location.reload();`);
    await waitFor(
      'the reloaded page',
      20_000,
      async () =>
        (await app.execute<boolean>(
          "return window.__before_reload === undefined && document.readyState === 'complete' && typeof window.__OSTRABEL_HOST__ === 'object'",
        )) || undefined,
    );
    expect(await app.invoke('read_pending_crash_report')).toBeNull();
  });
});
