// The bridge script the desktop host injects into its pages (src/platform/page_scripts.cpp),
// run against a stand-in for the host's side of the channel and for the bridge's side in the
// web process: what `invoke` sends is exactly JSON.stringify({cmd, args}), small calls in one
// message, large ones handed whole to the web process's side, and long replies are taken
// from it once.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SOURCE = readFileSync(resolve(import.meta.dirname, '../../../src/platform/page_scripts.cpp'), 'utf8');
const SCRIPT =
  /std::string_view bridge_script\(\) \{\s*static constexpr std::string_view kScript = R"JS\(([\s\S]*?)\)JS";/.exec(
    SOURCE,
  )?.[1] ?? '';
const PART = 262144;
const UNREADABLE = 'The answer of the desktop host could not be read.';

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  jsonText(text: string | ArrayBuffer): unknown;
}

type Done = (reply: unknown, failure?: string) => void;

// The host's side: answers each message with `answer(call)` (its reply text), and each call
// handed over whole with `answer_whole(call)`; long replies are left under an id, taken once.
class FakeHost {
  readonly messages: string[] = [];
  readonly calls: string[] = [];
  readonly whole: string[] = [];
  /** The pieces given as bytes of each call handed over whole. */
  readonly bytes: unknown[][] = [];
  /** How many pieces each call handed over whole came in. */
  readonly pieces: number[] = [];
  readonly left = new Map<string, unknown>();
  answer: (call: string) => string = () => '{"ok":true,"value":null}';
  answer_whole: (call: string, done: Done) => void = (_, done) => done({ ok: true, value: null });

  post(message: string): Promise<string> {
    this.messages.push(message);
    this.calls.push(message);
    return new Promise((resolve_answer) => setTimeout(() => resolve_answer(this.answer(message)), 0));
  }

  // The web process's side: `__OSTRABEL_SHARED__`.
  readonly shared = {
    take: (id: string): unknown => {
      const value = this.left.get(id);
      this.left.delete(id);
      return value;
    },
    post: (written: string | (string | ArrayBuffer)[], done: Done): boolean => {
      // The web process writes a piece given as bytes as they are.
      const text = Array.isArray(written)
        ? written.map((piece) => (typeof piece === 'string' ? piece : new TextDecoder().decode(piece))).join('')
        : written;
      this.bytes.push(Array.isArray(written) ? written.filter((piece) => typeof piece !== 'string') : []);
      this.pieces.push(Array.isArray(written) ? written.length : 1);
      this.whole.push(text);
      this.calls.push(text);
      setTimeout(() => this.answer_whole(text, done), 0);
      return true;
    },
  };

  // Leaves `reply` (the wire value) for the page; answers the message that says where.
  long_reply(reply: unknown): string {
    const id = `id${this.left.size + 7}`;
    this.left.set(id, reply);
    return `#reply ${id}`;
  }
}

function install(with_shared = true): { host: FakeHost; bridge: Bridge } {
  expect(SCRIPT).toContain('__OSTRABEL_HOST__');
  const host = new FakeHost();
  const window = {
    webkit: { messageHandlers: { ostrabel: { postMessage: (m: string) => host.post(m) } } },
    __OSTRABEL_SHARED__: with_shared ? host.shared : undefined,
  };
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the bridge script is run as the web view runs it
  new Function('window', SCRIPT)(window);
  return { host, bridge: (window as unknown as { __OSTRABEL_HOST__: Bridge }).__OSTRABEL_HOST__ };
}

// Records with every kind of value JSON.stringify treats in its own way.
function records(count: number): unknown[] {
  const list: unknown[] = [];
  for (let i = 0; i < count; i += 1) {
    const proto_less = Object.create(null) as Record<string, unknown>;
    proto_less.n = i;
    list.push({
      id: `rec_${i}`,
      text: i % 3 ? 'é – “quoted” 😀' : '\u0000\u001f\\"',
      n: i % 5 ? i / 7 : -0,
      skip: undefined,
      fn: () => i,
      sym: Symbol('s'),
      at: new Date(Date.UTC(2026, 0, 1, 0, 0, i)),
      nested: { '2': 'b', '1': 'a', z: [1, undefined, () => 0, NaN, Infinity], own: { toJSON: () => `own ${i}` } },
      proto_less,
      boxed: new String('boxed'),
      lone: '\ud800x',
    });
  }
  list[5] = undefined;
  list[6] = () => 0;
  // eslint-disable-next-line @typescript-eslint/no-array-delete -- a hole in the list is the case under test
  delete list[7];
  return list;
}

// A long text whose slices would end between the halves of a surrogate pair.
const longText = (length: number) => 'a'.repeat(65535) + '😀'.repeat(Math.ceil((length - 65535) / 2));

describe('the bridge script', () => {
  it('sends a small call at once, as one message: the JSON text of {cmd, args}', () => {
    const { host, bridge } = install();
    const args = { db: 'sqlite:lindenvale.db', query: 'SELECT ?', values: [1, 'x', null], skip: undefined };
    void bridge.invoke('sql.select', args);
    void bridge.invoke('read_pending_crash_report');
    // Both went out before invoke came back: what they read is the arguments as they were.
    expect(host.messages).toEqual([
      JSON.stringify({ cmd: 'sql.select', args }),
      JSON.stringify({ cmd: 'read_pending_crash_report', args: {} }),
    ]);
  });

  it.each([
    ['a long list of records', () => ({ bundle: { version: 1, records: records(3000), workflows: [] } })],
    ['a long text', () => ({ directory: '/backups', contents: longText(600_000), retention: 3 })],
    [
      'long lists inside long lists',
      () => ({ rows: Array.from({ length: 800 }, (_, i) => (i % 100 ? i : records(600))) }),
    ],
    ['a long list of long texts', () => ({ texts: Array.from({ length: 600 }, (_, i) => `${i}😀`.repeat(500)) })],
  ])('hands %s whole to the web process: exactly the JSON text of the call', async (_, make) => {
    const { host, bridge } = install();
    const args = make();
    const expected = JSON.stringify({ cmd: 'restore_desktop_backup', args });
    expect(expected.length).toBeGreaterThan(PART);
    host.answer_whole = (_call, done) => done({ ok: true, value: 'restored' });
    expect(await bridge.invoke('restore_desktop_backup', args)).toBe('restored');
    expect(host.whole).toEqual([expected]);
    expect(host.messages).toEqual([]);
  });

  it('writes a text that is already JSON into the call as it stands, small or large', async () => {
    const { host, bridge } = install();
    const file = '{\n  "version": 1,\n  "records": [\n    {"id": "rec_1", "note": "é \\"😀\\""}\n  ]\n}';
    void bridge.invoke('restore_desktop_backup', { bundle: bridge.jsonText(file), list: [bridge.jsonText('[1, 2]')] });
    expect(host.messages).toEqual([`{"cmd":"restore_desktop_backup","args":{"bundle":${file},"list":[[1, 2]]}}`]);

    // A backup file's text of several megabytes: handed over in its pieces, never joined here.
    const large = JSON.stringify({ version: 1, records: records(20000) }, null, 2);
    host.answer_whole = (_call, done) => done({ ok: true, value: null });
    await bridge.invoke('restore_desktop_backup', {
      bundle: bridge.jsonText(large),
      texts: Array.from({ length: 600 }, (_, i) => (i === 3 ? bridge.jsonText('{"a":[]}') : `${i}`)),
    });
    const texts = Array.from({ length: 600 }, (_, i) => (i === 3 ? '{"a":[]}' : JSON.stringify(`${i}`)));
    expect(host.whole).toEqual([
      `{"cmd":"restore_desktop_backup","args":{"bundle":${large},"texts":[${texts.join(',')}]}}`,
    ]);
    expect(host.pieces[0]).toBeGreaterThan(1);

    // Where it cannot stand as it is, the call is refused rather than sent otherwise.
    await expect(bridge.invoke('x', { rows: [{ inner: bridge.jsonText('{}') }] })).rejects.toBe(
      'A JSON text can only be an argument, a member of one or an item of a list.',
    );
    expect(host.calls.filter((call) => call.startsWith('{"cmd":"x"'))).toEqual([]);
  });

  it('hands a JSON text given as bytes to the web process as those bytes, small or large', async () => {
    const { host, bridge } = install();
    for (const file of ['{"version":1,"note":"é 😀"}', JSON.stringify({ version: 1, records: records(3000) })]) {
      const bytes = new TextEncoder().encode(file).buffer;
      await bridge.invoke('restore_desktop_backup', { bundle: bridge.jsonText(bytes) });
      expect(host.whole.at(-1)).toBe(`{"cmd":"restore_desktop_backup","args":{"bundle":${file}}}`);
      // The ArrayBuffer itself, never read into a text of the page; nothing went as a message.
      expect(host.bytes.at(-1)).toEqual([bytes]);
      expect(host.bytes.at(-1)?.[0]).toBe(bytes);
    }
    expect(host.messages).toEqual([]);
  });

  it('lets the page run while it writes a large call', async () => {
    const { host, bridge } = install();
    let handed_over_before_timer: boolean | null = null;
    setTimeout(() => {
      handed_over_before_timer = host.whole.length > 0;
    }, 0);
    // Several megabytes of text: far more than one busy stretch of the page to write.
    await bridge.invoke('insert_desktop_records_batch', { workspaceId: 'ws_1', records: records(20000) });
    expect(handed_over_before_timer).toBe(false);
  });

  it('rejects what JSON.stringify refuses with its own message, and sends nothing', async () => {
    const cyclic: Record<string, unknown> = { name: 'loop' };
    cyclic.self = cyclic;
    const long_cycle = records(3000);
    long_cycle.push(long_cycle);
    const cases: [string, unknown][] = [
      ['a number too large for JSON at the end of a long list', { records: [...records(3000), 10n] }],
      ['an object that holds itself', { cyclic }],
      ['a long list that holds itself', { list: long_cycle }],
      ['a cycle deep inside a long list', { list: [...records(3000), { inner: cyclic }] }],
    ];
    for (const [what, args] of cases) {
      const { host, bridge } = install();
      let expected = '';
      try {
        JSON.stringify({ cmd: 'x', args });
      } catch (e) {
        expected = (e as Error).message;
      }
      expect(expected, what).not.toBe('');
      await expect(bridge.invoke('x', args), what).rejects.toBe(expected);
      expect(host.calls, what).toEqual([]);
    }
  });

  it('takes a long reply once from the web process, as the value it holds', async () => {
    const { host, bridge } = install();
    const value = { rows: records(2000) };
    const wire = JSON.parse(JSON.stringify({ ok: true, value })) as { value: unknown };
    host.answer = () => host.long_reply(wire);
    expect(await bridge.invoke('export_desktop_backup')).toEqual(wire.value);
    expect(host.left.size).toBe(0);

    host.answer = () => host.long_reply({ ok: false, error: 'Backup restoration failed.' });
    await expect(bridge.invoke('restore_desktop_backup')).rejects.toBe('Backup restoration failed.');
  });

  it.each([
    [
      'rows in column order',
      {
        names: ['id', 'n'],
        columns: [
          ['a', 'b'],
          [1, null],
        ],
      },
      [
        { id: 'a', n: 1 },
        { id: 'b', n: null },
      ],
    ],
    ['no rows', { names: [], columns: [] }, []],
    [
      'a name met twice: its first place, its last value',
      { names: ['a', 'b', 'a'], columns: [[1], [2], [3]] },
      [{ a: 3, b: 2 }],
    ],
  ])('turns a list of rows written as columns back into objects: %s', async (_, table, rows) => {
    const { host, bridge } = install();
    host.answer = () => JSON.stringify({ ok: true, table });
    const answered = await bridge.invoke('sql.select');
    expect(answered).toEqual(rows);
    expect(JSON.stringify(answered)).toBe(JSON.stringify(rows));
    // Long, the same list comes parsed from the web process.
    host.answer = () => host.long_reply({ ok: true, table });
    expect(await bridge.invoke('sql.select')).toEqual(rows);
  });

  it('keeps a column named __proto__ as a member of the row, as JSON.parse does', async () => {
    const { host, bridge } = install();
    host.answer = () =>
      JSON.stringify({ ok: true, table: { names: ['__proto__', 'x'], columns: [[{ polluted: 1 }], [2]] } });
    const [row] = (await bridge.invoke('sql.select')) as Record<string, unknown>[];
    expect(row).toEqual(JSON.parse('{"__proto__":{"polluted":1},"x":2}'));
    expect(Object.getPrototypeOf(row)).toBe(Object.prototype);
    expect(Object.keys(row)).toEqual(['__proto__', 'x']);
  });

  it('rejects with a plain message when the reply of a large call is a failure', async () => {
    const { host, bridge } = install();
    host.answer_whole = (_call, done) => done({ ok: false, error: 'Backup is incomplete or corrupted.' });
    await expect(bridge.invoke('restore_desktop_backup', { text: longText(300_000) })).rejects.toBe(
      'Backup is incomplete or corrupted.',
    );
  });

  it('rejects with a message when a long reply or a large call cannot be carried', async () => {
    const { host, bridge } = install();
    host.answer = () => '#reply nothing';
    await expect(bridge.invoke('export_desktop_backup')).rejects.toBe(UNREADABLE);
    host.answer_whole = (_call, done) => done(undefined, UNREADABLE);
    await expect(bridge.invoke('restore_desktop_backup', { text: longText(300_000) })).rejects.toBe(UNREADABLE);
    // Without the web process's side: small calls still work, nothing large does.
    const { host: alone, bridge: bare } = install(false);
    expect(await bare.invoke('read_pending_crash_report')).toBeNull();
    alone.answer = () => alone.long_reply({ ok: true, value: 1 });
    await expect(bare.invoke('export_desktop_backup')).rejects.toBe(UNREADABLE);
    await expect(bare.invoke('restore_desktop_backup', { text: longText(300_000) })).rejects.toBe(UNREADABLE);
  });
});
