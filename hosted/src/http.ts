// Small helpers for answers and request bodies.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { ApiError } from './errors.js';

export const MAX_BODY_BYTES = 16 * 1024 * 1024;

export async function read_body(request: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const buffer = chunk as Buffer;
    size += buffer.length;
    if (size > MAX_BODY_BYTES) throw new ApiError(413, 'PGRST413', 'The request body is too large.');
    chunks.push(buffer);
  }
  return Buffer.concat(chunks).toString('utf8');
}

/** The body as JSON; an empty body is `undefined`, unreadable JSON a 400. */
export async function read_json(request: IncomingMessage): Promise<unknown> {
  const text = await read_body(request);
  if (text.trim() === '') return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new ApiError(400, 'PGRST102', 'The request body is not valid JSON.');
  }
}

export interface Answer {
  status: number;
  headers?: Record<string, string>;
  /** Already-serialised JSON text (or a file's bytes), or null for an empty body. */
  body: string | Buffer | null;
}

export function json_answer(status: number, value: unknown, headers: Record<string, string> = {}): Answer {
  return { status, headers, body: value === undefined ? null : JSON.stringify(value) };
}

export function write_answer(response: ServerResponse, answer: Answer): void {
  const headers: Record<string, string> = { ...(answer.headers ?? {}) };
  if (answer.body !== null) headers['Content-Type'] ??= 'application/json; charset=utf-8';
  response.writeHead(answer.status, headers);
  response.end(answer.body ?? undefined);
}

/** A header's single value ('' when absent). */
export function header(request: IncomingMessage, name: string): string {
  const value = request.headers[name.toLowerCase()];
  return Array.isArray(value) ? value.join(',') : (value ?? '');
}
