// Raw deflate through the platform's decompression stream, chunk by chunk, so that a caller
// can count or parse output as it comes and stop at once. Both sides of the stream are closed
// on every path: finished, stopped by the caller, or failed.

export class InflateError extends Error {}

/**
 * Inflates `data`, handing each output chunk to `take`; when `take` returns false the stream
 * is cancelled and the answer is "stopped". Damaged input fails with an `InflateError`.
 */
export async function inflate_raw(data: Uint8Array, take: (chunk: Uint8Array) => boolean): Promise<'done' | 'stopped'> {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  // The input goes in while the output is read, so that back-pressure never stalls the two.
  const writing = writer.write(data as Uint8Array<ArrayBuffer>).then(() => writer.close());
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
      await reader.cancel().catch(() => undefined);
      await writer.abort().catch(() => undefined);
    }
    reader.releaseLock();
    writer.releaseLock();
  }
}
