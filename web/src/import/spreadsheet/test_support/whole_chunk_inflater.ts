// A raw-deflate decompression stream that behaves as WebKitGTK's does: each chunk written into
// it is inflated whole and handed on as one chunk, however far it expands. Tests put it in place
// of the platform's stream to see how much a reader lets it inflate before stopping.
import { Inflate } from 'fflate';
import { vi } from 'vitest';

export interface InflatedSoFar {
  /** Bytes the stream has produced in all. */
  total: number;
  /** The largest chunk it handed on. */
  largest: number;
}

/** Puts the whole-chunk stream in place of `DecompressionStream` (undone by `vi.unstubAllGlobals`). */
export function inflate_each_write_whole(): InflatedSoFar {
  const seen: InflatedSoFar = { total: 0, largest: 0 };
  class WholeChunkDecompressionStream extends TransformStream<Uint8Array, Uint8Array> {
    constructor(format: CompressionFormat) {
      if (format !== 'deflate-raw') throw new TypeError(`Unsupported format ${format}`);
      let parts: Uint8Array[] = [];
      const inflater = new Inflate((part) => parts.push(part));
      const hand_on = (controller: TransformStreamDefaultController<Uint8Array>) => {
        const size = parts.reduce((sum, part) => sum + part.byteLength, 0);
        if (size === 0) return;
        const whole = new Uint8Array(size);
        let at = 0;
        for (const part of parts) {
          whole.set(part, at);
          at += part.byteLength;
        }
        parts = [];
        seen.total += size;
        seen.largest = Math.max(seen.largest, size);
        controller.enqueue(whole);
      };
      super({
        transform(chunk, controller) {
          inflater.push(chunk);
          hand_on(controller);
        },
        flush(controller) {
          inflater.push(new Uint8Array(0), true);
          hand_on(controller);
        },
      });
    }
  }
  vi.stubGlobal('DecompressionStream', WholeChunkDecompressionStream);
  return seen;
}
