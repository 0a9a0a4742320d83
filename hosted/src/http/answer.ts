// Answers and request headers.
import type { IncomingMessage, ServerResponse } from 'node:http';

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
