import { deflateSync, strToU8 } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { INFLATE_SLICE_BYTES, InflateError, inflate_raw } from './inflate_raw';
import { zero_bomb } from './test_support/xlsx_fixtures';
import { inflate_each_write_whole } from './test_support/whole_chunk_inflater';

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
