import { deflateSync, strToU8 } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { INFLATE_SLICE_BYTES, InflateError, inflate_raw, inflate_raw_checked } from './inflate_raw';
import { zero_bomb } from './test_support/xlsx_fixtures';
import { inflate_each_write_whole } from './test_support/whole_chunk_inflater';
import { crc32 } from './zip_crc32';

const streams: DecompressionStream[] = [];

afterEach(() => {
  vi.unstubAllGlobals();
  streams.length = 0;
});

function track_streams(): void {
  const Real = DecompressionStream;
  vi.stubGlobal(
    'DecompressionStream',
    class extends Real {
      constructor(format: CompressionFormat) {
        super(format);
        streams.push(this);
      }
    },
  );
}

/** Whether both sides of the stream were let go and ended (closed, cancelled or failed). */
async function ended(stream: DecompressionStream): Promise<boolean> {
  if (stream.readable.locked || stream.writable.locked) return false;
  const read = await stream.readable
    .getReader()
    .read()
    .then(
      (step) => step.done,
      () => true,
    );
  const writable = await stream.writable.getWriter().closed.then(
    () => true,
    () => true,
  );
  return read && writable;
}

describe('inflate_raw', { timeout: 60_000 }, () => {
  it('hands over every chunk and ends the stream', async () => {
    track_streams();
    const text = 'row,'.repeat(50_000);
    const chunks: Uint8Array[] = [];
    expect(await inflate_raw(deflateSync(strToU8(text)), (chunk) => (chunks.push(chunk), true))).toBe('done');
    expect(new TextDecoder().decode(Buffer.concat(chunks))).toBe(text);
    expect(await ended(streams[0])).toBe(true);
  });

  it('stops when asked, without inflating the rest, and ends the stream', async () => {
    track_streams();
    let seen = 0;
    expect(await inflate_raw(zero_bomb(100), (chunk) => (seen += chunk.byteLength) < 1_000_000)).toBe('stopped');
    expect(seen).toBeLessThan(10_000_000);
    expect(await ended(streams[0])).toBe(true);
  });

  it('writes small slices, so an engine that inflates each write whole stops within a slice of output', async () => {
    const inflated = inflate_each_write_whole();
    let seen = 0;
    expect(await inflate_raw(zero_bomb(100), (chunk) => (seen += chunk.byteLength) < 1_000_000)).toBe('stopped');
    // A slice of zeros expands at most about a thousandfold.
    expect(inflated.largest).toBeLessThanOrEqual(INFLATE_SLICE_BYTES * 1032);
    expect(inflated.total).toBeLessThan(1_000_000 + 2 * INFLATE_SLICE_BYTES * 1032);
  });

  it('inflates a whole entry through an engine that inflates each write whole', async () => {
    inflate_each_write_whole();
    const text = 'SKU,Qty\n'.repeat(100_000);
    const chunks: Uint8Array[] = [];
    expect(await inflate_raw(deflateSync(strToU8(text)), (chunk) => (chunks.push(chunk), true))).toBe('done');
    expect(new TextDecoder().decode(Buffer.concat(chunks))).toBe(text);
  });

  it('fails on damaged data and ends the stream', async () => {
    track_streams();
    await expect(inflate_raw(new Uint8Array([0xff, 0xff, 0xff, 0xff]), () => true)).rejects.toBeInstanceOf(
      InflateError,
    );
    expect(await ended(streams[0])).toBe(true);
  });

  it('ends the stream when the taker throws', async () => {
    track_streams();
    await expect(
      inflate_raw(zero_bomb(2), () => {
        throw new Error('taker failed');
      }),
    ).rejects.toThrow('taker failed');
    expect(await ended(streams[0])).toBe(true);
  });
});

describe('inflate_raw_checked', { timeout: 60_000 }, () => {
  const text = strToU8('SKU,Qty\n'.repeat(20_000));
  const data = deflateSync(text);
  const sum = crc32(text);

  it('hands over every chunk and answers that the bytes matched their sum and size', async () => {
    track_streams();
    const chunks: Uint8Array[] = [];
    expect(await inflate_raw_checked(data, sum, text.byteLength, (chunk) => (chunks.push(chunk), true))).toBe(
      'checked',
    );
    expect(Buffer.concat(chunks)).toEqual(Buffer.from(text));
    expect(await ended(streams[0])).toBe(true);
  });

  it.each<[string, Uint8Array, number, number]>([
    ['a sum one bit off', data, sum ^ 1, text.byteLength],
    ['a sum of zero', data, 0, text.byteLength],
    ['a size one byte larger', data, sum, text.byteLength + 1],
    ['a size one byte smaller', data, sum, text.byteLength - 1],
    ['damaged data', new Uint8Array([0xff, 0xff, 0xff, 0xff]), sum, text.byteLength],
    ['data cut short', data.subarray(0, data.byteLength - 4), sum, text.byteLength],
    ['bytes after the end of the data', Buffer.concat([data, new Uint8Array(12)]), sum, text.byteLength],
    ['no data', new Uint8Array(0), 0, 0],
  ])('cannot tell with %s, and ends the stream', async (_case, bytes, crc, size) => {
    track_streams();
    expect(await inflate_raw_checked(bytes, crc, size, () => true)).toBeNull();
    expect(await ended(streams[0])).toBe(true);
  });

  it('checks an empty entry', async () => {
    const empty = deflateSync(new Uint8Array(0));
    expect(await inflate_raw_checked(empty, 0, 0, () => true)).toBe('checked');
  });

  it('stops when asked, without inflating the rest, and ends the stream', async () => {
    track_streams();
    let seen = 0;
    const bomb = zero_bomb(100);
    expect(await inflate_raw_checked(bomb, 0, 100_000_000, (chunk) => (seen += chunk.byteLength) < 1_000_000)).toBe(
      'stopped',
    );
    expect(seen).toBeLessThan(10_000_000);
    expect(await ended(streams[0])).toBe(true);
  });

  it('cannot tell on an engine without a gzip stream, and hands over nothing', async () => {
    inflate_each_write_whole();
    let taken = 0;
    expect(await inflate_raw_checked(data, sum, text.byteLength, () => (taken += 1) > 0)).toBeNull();
    expect(taken).toBe(0);
  });

  it('fails when the taker throws, and ends the stream', async () => {
    track_streams();
    await expect(
      inflate_raw_checked(data, sum, text.byteLength, () => {
        throw new Error('taker failed');
      }),
    ).rejects.toThrow('taker failed');
    expect(await ended(streams[0])).toBe(true);
  });
});
