// Raw deflate through the platform's decompression stream, chunk by chunk, so that a caller
// can count or parse output as it comes and stop at once. Both sides of the stream are closed
// on every path: finished, stopped by the caller, or failed. An engine without a raw-deflate
// stream inflates with `inflate_raw_js`, which hands on its output and refuses input alike.
//
// The input goes in a small slice at a time, each after the output of the one before was read:
// some engines (WebKitGTK's among them) inflate each written chunk whole and hand the result on
// as one chunk, so a whole entry written at once would be inflated whole, however far it expands,
// before the caller could stop it. A slice expands at most about a thousandfold.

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

/** The platform's raw-deflate decompression stream; null when the engine has none. */
function native_stream(): DecompressionStream | null {
  if (typeof DecompressionStream !== 'function') return null;
  try {
    return new DecompressionStream('deflate-raw');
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

async function inflate_with_stream(
  stream: DecompressionStream,
  data: Uint8Array,
  take: (chunk: Uint8Array) => boolean,
): Promise<'done' | 'stopped'> {
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  let stopped = false;
  // The slices go in while the output is read: a write ends once the stream has taken its slice,
  // which it does only after the output before it was read, so at most a slice or two of output
  // is ever waiting. Stopping ends the loop at the next slice.
  const writing = (async () => {
    for (let at = 0; at < data.byteLength && !stopped; at += INFLATE_SLICE_BYTES) {
      await writer.write(data.subarray(at, at + INFLATE_SLICE_BYTES) as Uint8Array<ArrayBuffer>);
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
