// Raw deflate through the platform's decompression stream, chunk by chunk, so that a caller
// can count or parse output as it comes and stop at once. Both sides of the stream are closed
// on every path: finished, stopped by the caller, or failed. An engine without a raw-deflate
// stream inflates with `inflate_raw_js`, which hands on its output and refuses input alike.
//
// The input goes in a small slice at a time, each after the output of the one before was read:
// some engines (WebKitGTK's among them) inflate each written chunk whole and hand the result on
// as one chunk, so a whole entry written at once would be inflated whole, however far it expands,
// before the caller could stop it. A slice expands at most about a thousandfold.
//
// An archive's entry can also be inflated and checked against its sum and size in the same pass
// (see `inflate_raw_checked`).

import { InflateError } from './inflate_error';
import { inflate_raw_js } from './inflate_raw_js';

export { InflateError } from './inflate_error';

/**
 * A plain byte view of an output chunk, for copying it: some engines hand out chunks of a subclass
 * (Node's buffers) that copying reads byte by byte, several times slower than a plain view.
 */
export function plain_view(chunk: Uint8Array): Uint8Array {
  return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
}

/** Compressed bytes written into the stream at a time (at most about 4 MB inflated). */
export const INFLATE_SLICE_BYTES = 4096;

/** The platform's decompression stream of this format; null when the engine has none. */
function native_stream(format: CompressionFormat = 'deflate-raw'): DecompressionStream | null {
  if (typeof DecompressionStream !== 'function') return null;
  try {
    return new DecompressionStream(format);
  } catch {
    return null; // an engine that knows only the other formats
  }
}

/**
 * Inflates `data`, handing each output chunk to `take`; when `take` returns false the inflating
 * stops and the answer is "stopped". Each chunk is the caller's to keep: no later output is
 * written over it. Damaged input fails with an `InflateError`.
 */
export async function inflate_raw(data: Uint8Array, take: (chunk: Uint8Array) => boolean): Promise<'done' | 'stopped'> {
  const stream = native_stream();
  return stream ? inflate_with_stream(stream, data, take) : inflate_raw_js(data, take);
}

/** `inflate_raw` through the platform's stream; fails when the engine has none. */
export async function inflate_raw_native(
  data: Uint8Array,
  take: (chunk: Uint8Array) => boolean,
): Promise<'done' | 'stopped'> {
  const stream = native_stream();
  if (!stream) throw new Error('This engine has no raw-deflate decompression stream.');
  return inflate_with_stream(stream, data, take);
}

/**
 * `inflate_raw` that also checks the inflated bytes against the CRC-32 and size an archive keeps
 * for them, in the platform's own pass: the data goes through its gzip stream as a gzip member
 * (a fixed header, the raw deflate data, then the sum and size as the trailer), which fails
 * unless the bytes match both. Answers "checked" once they matched, or "stopped" as `inflate_raw`
 * does; null when it could not tell, with the engine's gzip stream missing or failing (damaged
 * data, or a sum or size that does not match): the caller then inflates again with `inflate_raw`
 * and sums the bytes itself, which says which it was. Chunks handed over before a failure are
 * the caller's to drop.
 */
export async function inflate_raw_checked(
  data: Uint8Array,
  crc: number,
  size: number,
  take: (chunk: Uint8Array) => boolean,
): Promise<'checked' | 'stopped' | null> {
  const stream = native_stream('gzip');
  if (!stream) return null;
  const trailer = new Uint8Array(8);
  const view = new DataView(trailer.buffer);
  view.setUint32(0, crc, true);
  view.setUint32(4, size, true); // the size modulo 2^32; an entry is far smaller
  try {
    const done = await inflate_with_stream(stream, [GZIP_HEADER, data, trailer], take);
    return done === 'done' ? 'checked' : done;
  } catch (error) {
    if (error instanceof InflateError) return null;
    throw error;
  }
}

// A gzip member's header: its magic bytes, deflate, no flags, no time, no extra flags, an unknown system.
const GZIP_HEADER = new Uint8Array([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff]);

async function inflate_with_stream(
  stream: DecompressionStream,
  data: Uint8Array | readonly Uint8Array[],
  take: (chunk: Uint8Array) => boolean,
): Promise<'done' | 'stopped'> {
  const parts = data instanceof Uint8Array ? [data] : data;
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  let stopped = false;
  // The slices go in while the output is read: a write ends once the stream has taken its slice,
  // which it does only after the output before it was read, so at most a slice or two of output
  // is ever waiting. Stopping ends the loop at the next slice.
  const writing = (async () => {
    for (const part of parts) {
      for (let at = 0; at < part.byteLength && !stopped; at += INFLATE_SLICE_BYTES) {
        await writer.write(part.subarray(at, at + INFLATE_SLICE_BYTES) as Uint8Array<ArrayBuffer>);
      }
    }
    if (!stopped) await writer.close();
  })();
  writing.catch(() => undefined); // a failure here also fails the reads below
  let finished = false;
  try {
    for (;;) {
      let step: ReadableStreamReadResult<Uint8Array>;
      try {
        step = await reader.read();
      } catch (error) {
        throw new InflateError(error instanceof Error ? error.message : String(error));
      }
      if (step.done) break;
      if (!take(step.value)) return 'stopped';
    }
    try {
      await writing;
    } catch (error) {
      throw new InflateError(error instanceof Error ? error.message : String(error));
    }
    finished = true;
    return 'done';
  } finally {
    if (!finished) {
      stopped = true;
      await reader.cancel().catch(() => undefined);
      await writer.abort().catch(() => undefined);
      await writing.catch(() => undefined);
    }
    reader.releaseLock();
    writer.releaseLock();
  }
}
