// @vitest-environment node
import { deflateSync, strToU8 } from 'fflate';
import { describe, expect, it } from 'vitest';
import { InflateError, inflate_raw_native } from './inflate_raw';
import { inflate_raw_js } from './inflate_raw_js';
import { join_bytes, zero_bomb } from './test_support/xlsx_fixtures';

type Inflater = (data: Uint8Array, take: (chunk: Uint8Array) => boolean) => Promise<'done' | 'stopped'> | string;

const INFLATERS: [string, Inflater][] = [
  ['the platform stream', inflate_raw_native],
  ['the JavaScript inflater', inflate_raw_js],
];

/** All the output of an inflater, or the error it failed with. */
async function inflated(inflater: Inflater, data: Uint8Array): Promise<Uint8Array | Error> {
  const chunks: Uint8Array[] = [];
  try {
    await inflater(data, (chunk) => (chunks.push(chunk.slice()), true));
    return join_bytes(chunks);
  } catch (error) {
    return error as Error;
  }
}

/** Bytes that look random but are the same in every run. */
function noise(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let state = 12345;
  for (let i = 0; i < length; i += 1) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

const sheet_text = strToU8(
  Array.from({ length: 3000 }, (_, r) => `<row r="${r + 1}"><c r="A${r + 1}" t="s"><v>${r * 7}</v></c></row>`).join(''),
);
const words = strToU8('Café ☕ crème, naïve façade — ünïcödé 🚀 '.repeat(500));

const short_text = strToU8('SKU,Qty');
const random = noise(200_000);

/** Each case: the deflated bytes and what they inflate to. */
const sound: [string, Uint8Array, Uint8Array][] = [
  ['a worksheet at the usual level', deflateSync(sheet_text), sheet_text],
  ['a worksheet at the fastest level', deflateSync(sheet_text, { level: 1 }), sheet_text],
  ['a worksheet at the smallest level', deflateSync(sheet_text, { level: 9 }), sheet_text],
  ['stored blocks', deflateSync(sheet_text, { level: 0 }), sheet_text],
  ['a short text in fixed codes', deflateSync(short_text), short_text],
  ['nothing', deflateSync(new Uint8Array(0)), new Uint8Array(0)],
  ['bytes that do not compress', deflateSync(random), random],
  ['texts of several bytes a character', deflateSync(words), words],
  ['two megabytes of zeros in flushed blocks', zero_bomb(2), new Uint8Array(2_000_000)],
];

/** Whether two byte arrays hold the same bytes (compared at once, not element by element). */
const same_bytes = (a: Uint8Array | Error, b: Uint8Array) =>
  a instanceof Uint8Array && Buffer.from(a.buffer, a.byteOffset, a.byteLength).equals(b);

describe('the platform stream and the JavaScript inflater', { timeout: 60_000 }, () => {
  it.each(sound)('give the same bytes for %s', async (_case, data, expected) => {
    for (const [name, inflater] of INFLATERS)
      expect(same_bytes(await inflated(inflater, data), expected), name).toBe(true);
  });

  const deflated = deflateSync(sheet_text);
  const stored = deflateSync(sheet_text, { level: 0 });
  it.each<[string, Uint8Array]>([
    ['a truncated stream', deflated.subarray(0, deflated.byteLength - 4)],
    ['a stream cut inside a stored block', stored.subarray(0, 1000)],
    ['a stream cut before it starts', new Uint8Array(0)],
    ['a block of the unknown type', new Uint8Array([0x07, 0x00])],
    ['a stored block whose length is not the complement', new Uint8Array([0x01, 0x05, 0x00, 0x00, 0x00, 1, 2, 3])],
    ['damaged codes', new Uint8Array([0xff, 0xff, 0xff])],
    ['a reference before the start of the output', new Uint8Array([0x03, 0x02, 0x00])],
  ])('both refuse %s', async (_case, data) => {
    for (const [name, inflater] of INFLATERS) {
      const result = await inflated(inflater, data);
      expect(result, name).toBeInstanceOf(InflateError);
    }
  });

  it('the JavaScript inflater refuses bytes after the end of the stream, as browsers do', async () => {
    // (Node's own stream lets them pass; Chromium's and WebKit's refuse them.)
    expect(await inflated(inflate_raw_js, join_bytes([deflated, new Uint8Array([0, 1, 2])]))).toBeInstanceOf(
      InflateError,
    );
  });

  it.each(INFLATERS)('%s stops when the taker asks, long before a bomb has expanded', async (_name, inflater) => {
    let seen = 0;
    expect(await inflater(zero_bomb(100), (chunk) => (seen += chunk.byteLength) < 1_000_000)).toBe('stopped');
    expect(seen).toBeLessThan(10_000_000);
  });

  it.each(INFLATERS)('%s passes on what the taker throws', async (_name, inflater) => {
    await expect(
      (async () =>
        inflater(zero_bomb(2), () => {
          throw new Error('taker failed');
        }))(),
    ).rejects.toThrow('taker failed');
  });
});
