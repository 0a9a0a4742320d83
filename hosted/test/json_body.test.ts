// Request bodies as the routes see them: the shape of an upload or of procedure arguments, the
// same whether a body is read on the spot or by a worker thread; too deep or broken JSON refused.
import { describe, expect, it } from 'vitest';
import { ApiError } from '../src/errors.js';
import { INLINE_JSON_BYTES, MAX_JSON_DEPTH, json_body } from '../src/http/json_body.js';

const body = (value: unknown) => Buffer.from(JSON.stringify(value));
/** The same value padded with spaces past the size read on the spot, so that a worker reads it. */
const large = (value: unknown) => Buffer.from(JSON.stringify(value) + ' '.repeat(INLINE_JSON_BYTES + 1));
const nested = (depth: number) => '['.repeat(depth) + ']'.repeat(depth);

async function refusal(buffer: Buffer): Promise<string> {
  try {
    await json_body(buffer);
  } catch (error) {
    expect(error).toBeInstanceOf(ApiError);
    return `${(error as ApiError).status} ${(error as ApiError).message}`;
  }
  throw new Error('the body was accepted');
}

describe('JSON bodies', () => {
  const rows = [
    { id: 'a', workspace_id: 'ws_a', n: 1 },
    { n: 2, workspace_id: 'ws_a', id: 'b' },
  ];

  it.each([
    ['read on the spot', body],
    ['read by a worker', large],
  ])('rows %s: count, keys in the order of the first, all alike', async (_name, make) => {
    const read = await json_body(make(rows));
    expect(read?.shape).toEqual({
      kind: 'rows',
      count: 2,
      keys: ['id', 'workspace_id', 'n'],
      objects: true,
      uniform: true,
    });
    expect(JSON.parse(read!.text)).toEqual(rows);
  });

  it.each([
    ['rows whose keys differ', [{ id: 'a' }, { id: 'b', n: 1 }], { objects: true, uniform: false }],
    ['elements that are not objects', [{ id: 'a' }, 2], { objects: false, uniform: false }],
  ])('%s are told apart', async (_name, value, expected) => {
    for (const make of [body, large]) expect((await json_body(make(value)))?.shape).toMatchObject(expected);
  });

  it.each([
    ['read on the spot', body],
    ['read by a worker', large],
  ])('object members %s: JSON text and plain text of each', async (_name, make) => {
    const read = await json_body(make({ p_id: 'x', p_n: 1.5, p_flag: false, p_none: null, p_payload: { a: [1] } }));
    expect(read?.shape).toEqual({
      kind: 'object',
      members: {
        p_id: { json: '"x"', text: 'x' },
        p_n: { json: '1.5', text: '1.5' },
        p_flag: { json: 'false', text: 'false' },
        p_none: { json: 'null', text: null },
        p_payload: { json: '{"a":[1]}', text: undefined },
      },
    });
  });

  it('an empty body is none; a small one comes with its value', async () => {
    expect(await json_body(Buffer.from(' \n'))).toBeUndefined();
    expect((await json_body(body({ email: 'a@b.c' })))?.value).toEqual({ email: 'a@b.c' });
    expect((await json_body(large({ email: 'a@b.c' })))?.value).toBeUndefined();
  });

  it.each([
    ['on the spot', (text: string) => Buffer.from(text)],
    ['by a worker', (text: string) => Buffer.from(text + ' '.repeat(INLINE_JSON_BYTES + 1))],
  ])('refuses JSON nested too deeply or broken, read %s', async (_name, make) => {
    expect(await json_body(make(nested(MAX_JSON_DEPTH)))).toBeDefined();
    expect(await refusal(make(nested(MAX_JSON_DEPTH + 1)))).toBe(
      '400 The request body is nested more than 64 levels deep.',
    );
    expect(await refusal(make(`{"a":${nested(5000)}}`))).toBe(
      '400 The request body is nested more than 64 levels deep.',
    );
    expect(await refusal(make('{"a": [1, 2'))).toBe('400 The request body is not valid JSON.');
    // Brackets inside strings are text, not nesting.
    expect(await json_body(make(JSON.stringify({ text: '['.repeat(500) + '\\"{' })))).toBeDefined();
  });

  it('many large bodies at once are all read', async () => {
    const reads = await Promise.all(Array.from({ length: 7 }, (_, n) => json_body(large([{ id: `r${n}` }]))));
    expect(reads.map((read) => read?.shape.kind === 'rows' && read.shape.count)).toEqual([1, 1, 1, 1, 1, 1, 1]);
  });
});
