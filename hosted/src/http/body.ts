// Request bodies, read up to the limit of their route. A body over its limit is refused as soon
// as its declared length or the bytes received so far pass it: the rest is never read, and the
// connection is closed after the answer.
import type { IncomingMessage } from 'node:http';
import { ApiError } from '../errors.js';

/** Bodies of sign-in requests and of callers that are not signed in. */
export const SMALL_BODY_BYTES = 8 * 1024;
/** Bodies of signed-in callers (uploads of many records). */
export const LARGE_BODY_BYTES = 16 * 1024 * 1024;

export function body_too_large(): ApiError {
  return new ApiError(413, 'PGRST413', 'The request body is too large.', null, null, { Connection: 'close' });
}

export function read_body(request: IncomingMessage, limit: number): Promise<Buffer> {
  const declared = Number(request.headers['content-length'] ?? NaN);
  if (Number.isFinite(declared) && declared > limit) {
    request.pause();
    return Promise.reject(body_too_large());
  }
  return new Promise((done, fail) => {
    const chunks: Buffer[] = [];
    let size = 0;
    const stop = () => {
      request.off('data', on_data);
      request.off('end', on_end);
      request.off('error', on_error);
      request.off('close', on_close);
    };
    const on_data = (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        stop();
        request.pause();
        fail(body_too_large());
        return;
      }
      chunks.push(chunk);
    };
    const on_end = () => {
      stop();
      done(Buffer.concat(chunks, size));
    };
    const on_error = (error: Error) => {
      stop();
      fail(error);
    };
    const on_close = () => {
      stop();
      fail(new Error('The request ended before its body.'));
    };
    request.on('data', on_data);
    request.on('end', on_end);
    request.on('error', on_error);
    request.on('close', on_close);
  });
}
