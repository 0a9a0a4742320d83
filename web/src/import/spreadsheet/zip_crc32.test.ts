import { strToU8 } from 'fflate';
import { describe, expect, it } from 'vitest';
import { crc32 } from './zip_crc32';

describe('crc32', () => {
  it.each([
    ['', 0x00000000],
    ['a', 0xe8b7be43],
    ['abc', 0x352441c2],
    ['123456789', 0xcbf43926],
    ['message digest', 0x20159d7f],
    ['abcdefghijklmnopqrstuvwxyz', 0x4c2750bd],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('of "%s" is the ZIP sum', (text, sum) => {
    expect(crc32(strToU8(text))).toBe(sum);
  });

  it.each([0, 1, 7, 8, 9, 42, 43])('is the same taken in two pieces split after byte %i', (split) => {
    const text = strToU8('The quick brown fox jumps over the lazy dog');
    expect(crc32(text.subarray(split), crc32(text.subarray(0, split)))).toBe(0x414fa339);
  });

  it('is the same for bytes at any offset of a larger buffer', () => {
    const text = strToU8('__123456789__');
    expect(crc32(text.subarray(2, 11))).toBe(0xcbf43926);
  });
});
