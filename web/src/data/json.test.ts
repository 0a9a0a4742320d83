import { describe, expect, it } from 'vitest';
import { canonical_json_text, same_json_ignoring_key_order, to_json_text } from './json';
import { is_recovery_id, new_prefixed_id, new_prefixed_ids, now_iso } from './ids';

describe('same_json_ignoring_key_order', () => {
  it.each([
    ['identical text', '{"a":"1"}', '{"a":"1"}', true],
    [
      'key order at every depth and whitespace',
      '{"a":"1","b":{"x":"1","y":["p",{"m":"1","n":"2"}]}}',
      '{ "b": {"y": ["p", {"n":"2","m":"1"}], "x":"1"}, "a":"1" }',
      true,
    ],
    ['a value changed', '{"a":"1","b":"2"}', '{"a":"1","b":"3"}', false],
    ['a key added', '{"a":"1"}', '{"a":"1","b":""}', false],
    ['array order changed', '{"a":["1","2"]}', '{"a":["2","1"]}', false],
    ['text vs number', '{"a":"1"}', '{"a":1}', false],
    ['__proto__ as a plain key', '{"__proto__":{"x":"1"},"a":"1"}', '{"a":"1","__proto__":{"x":"2"}}', false],
    ['__proto__ in another order', '{"__proto__":{"x":"1"},"a":"1"}', '{"a":"1","__proto__":{"x":"1"}}', true],
    ['one side does not parse', '{"a":"1"}', '{"a":', false],
    ['both sides do not parse the same way', '{a:1}', '{ a:1}', false],
  ])('%s', (_name, a, b, same) => {
    expect(same_json_ignoring_key_order(a, b)).toBe(same);
    expect(same_json_ignoring_key_order(b, a)).toBe(same);
  });

  it('answers false for anything that is not a text, even two of the same', () => {
    expect(same_json_ignoring_key_order(undefined as unknown as string, undefined as unknown as string)).toBe(false);
    expect(same_json_ignoring_key_order(null as unknown as string, 'null')).toBe(false);
  });

  it('answers false instead of throwing on nesting too deep to walk', () => {
    const deep = '['.repeat(200_000) + ']'.repeat(200_000);
    expect(() => same_json_ignoring_key_order(deep, ` ${deep}`)).not.toThrow();
  });

  it('writes sorted keys and refuses values that are not data', () => {
    expect(canonical_json_text({ b: [{ d: 1, c: null }], a: 'x' })).toBe('{"a":"x","b":[{"c":null,"d":1}]}');
    expect(() => to_json_text(undefined)).toThrow('This value cannot be saved as data.');
  });
});

describe('ids and times', () => {
  it('gives many ids at once in the same form, each different, past one draw of random bytes', () => {
    const ids = new_prefixed_ids('rec', 10_001);
    expect(ids).toHaveLength(10_001);
    for (const id of ids)
      expect(id).toMatch(/^rec_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(10_001);
    expect(new_prefixed_ids('ws', 0)).toEqual([]);
  });

  it('gives prefixed lower-case UUIDs and ISO UTC times with milliseconds', () => {
    for (const prefix of ['ws', 'rec', 'wf', 'run']) {
      expect(new_prefixed_id(prefix)).toMatch(
        new RegExp(`^${prefix}_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`),
      );
    }
    expect(now_iso()).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(is_recovery_id(`rec_recovery_${crypto.randomUUID()}`)).toBe(true);
    expect(is_recovery_id(`rec_recovery_${crypto.randomUUID()}\n`)).toBe(false);
  });
});
