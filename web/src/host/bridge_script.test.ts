// The bridge script the desktop host injects into its pages (src/platform/page_scripts.cpp),
// run against a stand-in for the host's side of the channel: what `invoke` sends is exactly
// JSON.stringify({cmd, args}), small calls in one message, large ones in parts, and long
// replies are taken back in parts.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SOURCE = readFileSync(resolve(import.meta.dirname, '../../../src/platform/page_scripts.cpp'), 'utf8');
const SCRIPT =
  /std::string_view bridge_script\(\) \{\s*static constexpr std::string_view kScript = R"JS\(([\s\S]*?)\)JS";/.exec(
    SOURCE,
  )?.[1] ?? '';
const PART = 262144;
const IN_FLIGHT = 4;

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
}

// The host's side: keeps the parts of calls, answers each call with `answer(call)` (its reply
// text), and gives long replies in parts when asked. Answers of parts can be held back.
class FakeHost {
  readonly messages: string[] = [];
  readonly calls: string[] = [];
  unanswered = 0;
  most_unanswered = 0;
  hold_parts = false;
  private held: (() => void)[] = [];
  private parts = new Map<string, string>();
  private replies = new Map<string, string[]>();
  answer: (call: string) => string = () => '{"ok":true,"value":null}';

  post(message: string): Promise<string> {
    this.messages.push(message);
    this.unanswered += 1;
    this.most_unanswered = Math.max(this.most_unanswered, this.unanswered);
    return new Promise((resolveAnswer) => {
      const reply = (text: string) => {
        this.unanswered -= 1;
        resolveAnswer(text);
      };
      const header = /^#part (\d+) ([01x])\n/.exec(message);
      if (header) {
        const [, id, flag] = header;
        const text = (this.parts.get(id) ?? '') + message.slice(header[0].length);
        this.parts.delete(id);
        if (flag === '0') this.parts.set(id, text);
        const answer = () => reply(flag === '1' ? this.call(text) : '{"ok":true,"value":null}');
        if (this.hold_parts && flag === '0') this.held.push(answer);
        else setTimeout(answer, 0);
        return;
      }
      const take = /^#take (\d+) (\d+)$/.exec(message);
      if (take) {
        const pieces = this.replies.get(take[1]);
        setTimeout(() => reply(pieces?.[Number(take[2])] ?? ''), 0);
        return;
      }
      setTimeout(() => reply(this.call(message)), 0);
    });
  }

  release_parts(): void {
    const held = this.held;
    this.held = [];
    for (const answer of held) answer();
  }

  // Keeps `text` as a long reply in parts of `size` characters; answers its header.
  long_reply(text: string, size: number): string {
    const id = String(this.replies.size + 7);
    const pieces: string[] = [];
    for (let at = 0; at < text.length; at += size) pieces.push(text.slice(at, at + size));
    this.replies.set(id, pieces);
    return `#reply ${id} ${pieces.length}`;
  }

  private call(text: string): string {
    this.calls.push(text);
    return this.answer(text);
  }
}

function install(): { host: FakeHost; bridge: Bridge } {
  expect(SCRIPT).toContain('__OSTRABEL_HOST__');
  const host = new FakeHost();
  const window = { webkit: { messageHandlers: { ostrabel: { postMessage: (m: string) => host.post(m) } } } };
  // eslint-disable-next-line @typescript-eslint/no-implied-eval -- the bridge script is run as the web view runs it
  new Function('window', SCRIPT)(window);
  return { host, bridge: (window as unknown as { __OSTRABEL_HOST__: Bridge }).__OSTRABEL_HOST__ };
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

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
  ])('sends %s in parts that join into exactly the JSON text of the call', async (_, make) => {
    const { host, bridge } = install();
    const args = make();
    const expected = JSON.stringify({ cmd: 'restore_desktop_backup', args });
    expect(expected.length).toBeGreaterThan(PART);
    await bridge.invoke('restore_desktop_backup', args);
    expect(host.calls).toEqual([expected]);
    const parts = host.messages.map((m) => /^#part 1 ([01])\n([\s\S]*)$/.exec(m));
    expect(parts.every((p) => p !== null)).toBe(true);
    expect(parts.map((p) => p![1])).toEqual([...Array(parts.length - 1).fill('0'), '1']);
    for (const part of parts) {
      const text = part![2];
      expect(text.length).toBeLessThanOrEqual(PART);
      expect(isHighSurrogate(text.charCodeAt(text.length - 1))).toBe(false);
    }
  });

  it('keeps at most four parts waiting for the host, and lets the page run while it sends', async () => {
    const { host, bridge } = install();
    host.hold_parts = true;
    let timer_ran = false;
    setTimeout(() => {
      timer_ran = true;
    }, 0);
    const answered = bridge.invoke('insert_desktop_records_batch', { workspaceId: 'ws_1', records: records(6000) });
    const last_sent = () => host.messages.some((m) => /^#part \d+ 1\n/.test(m));
    // The host answers the parts only when four wait (or the last has come): no fifth is sent.
    for (;;) {
      while (host.unanswered < IN_FLIGHT && !last_sent()) await new Promise((r) => setTimeout(r, 0));
      expect(host.unanswered).toBeLessThanOrEqual(IN_FLIGHT);
      host.release_parts();
      if (last_sent()) break;
    }
    await answered;
    expect(host.most_unanswered).toBe(IN_FLIGHT);
    expect(timer_ran).toBe(true);
    expect(host.messages.length).toBeGreaterThan(IN_FLIGHT + 1);
  });

  it('rejects what JSON.stringify refuses with its own message, and gives up the parts already sent', async () => {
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
      const sent_parts = host.messages.some((m) => m.startsWith('#part 1 0\n'));
      expect(host.messages.includes('#part 1 x\n'), what).toBe(sent_parts);
    }
  });

  it('takes a long reply back in parts, at most four at a time, and joins them', async () => {
    const { host, bridge } = install();
    const value = { rows: records(2000) };
    const text = JSON.stringify({ ok: true, value });
    host.answer = () => host.long_reply(text, 50_000);
    expect(await bridge.invoke('export_desktop_backup')).toEqual(JSON.parse(text).value);
    const takes = host.messages.filter((m) => m.startsWith('#take '));
    expect(takes.length).toBe(Math.ceil(text.length / 50_000));
    expect(host.most_unanswered).toBeLessThanOrEqual(IN_FLIGHT);

    host.answer = () => host.long_reply('{"ok":false,"error":"Backup restoration failed."}', 10);
    await expect(bridge.invoke('restore_desktop_backup')).rejects.toBe('Backup restoration failed.');
  });

  it('rejects with a message when a part of a long reply cannot be had', async () => {
    const { host, bridge } = install();
    host.answer = () => '#reply 999 3';
    await expect(bridge.invoke('export_desktop_backup')).rejects.toBe(
      'The answer of the desktop host could not be read.',
    );
  });
});
