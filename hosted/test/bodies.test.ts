// Request bodies: a limit per route (a few KB for sign-in and callers not signed in, large
// uploads for signed-in ones), refused before they are read; large bodies read off the event loop.
import { request as https_request } from 'node:https';
import { beforeEach, describe, expect, it } from 'vitest';
import { TEAM, use_backend, type TestBackend } from './harness.js';
import { UPSERT, record } from './fixtures.js';

const backend = use_backend();
let token = '';

beforeEach(async () => {
  await backend.seed(TEAM);
  token = await backend.token('member@team.test');
});

const FIFTEEN_MB = 15 * 1024 * 1024;

interface Streamed {
  status: number;
  body: any;
  /** Bytes of the body written before the answer came. */
  sent: number;
}

/**
 * Sends a body of `total` bytes in chunks, as fast as the connection takes them, and stops
 * sending when the answer arrives. With `declare`, the length is announced in the headers.
 */
function stream_body(
  target: TestBackend,
  path: string,
  total: number,
  options: { declare: boolean; token?: string; content_type?: string },
): Promise<Streamed> {
  return new Promise((done, fail) => {
    const headers: Record<string, string | number> = {
      apikey: target.gateway.api_key,
      'Content-Type': options.content_type ?? 'application/json',
    };
    if (options.declare) headers['Content-Length'] = total;
    if (options.token) headers.Authorization = `Bearer ${options.token}`;
    let sent = 0;
    let answered = false;
    const req = https_request(
      new URL(path, target.gateway.url),
      { method: 'POST', headers, ca: target.gateway.certificate },
      (res) => {
        answered = true;
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          done({ status: res.statusCode ?? 0, body: text ? JSON.parse(text) : null, sent });
          req.destroy();
        });
      },
    );
    // Writes after the server closed the connection fail; the answer is what counts.
    req.on('error', (error) => {
      if (!answered) fail(error);
    });
    const chunk = Buffer.alloc(16 * 1024, 0x20);
    chunk[0] = 0x5b; // "[" so the body starts like JSON
    const pump = () => {
      while (!answered && sent < total && !req.destroyed) {
        sent += chunk.length;
        if (!req.write(chunk)) {
          req.once('drain', pump);
          return;
        }
      }
      if (sent >= total && !answered) req.end();
    };
    pump();
  });
}

const TOO_LARGE = { code: 'PGRST413', message: 'The request body is too large.', details: null, hint: null };

describe('bodies of callers who are not signed in', () => {
  it.each([
    ['announced', true],
    ['sent without a length', false],
  ])('a 15 MB body %s to /auth/v1/recover is refused without being read', async (_name, declare) => {
    const reply = await stream_body(backend, '/auth/v1/recover', FIFTEEN_MB, { declare });
    expect([reply.status, reply.body]).toEqual([413, TOO_LARGE]);
    expect(reply.sent).toBeLessThan(FIFTEEN_MB);
  });

  it('many 15 MB bodies at once leave small requests answered', async () => {
    const floods = Array.from({ length: 20 }, () =>
      stream_body(backend, '/auth/v1/recover', FIFTEEN_MB, { declare: false }),
    );
    const sign_in = await backend.call('POST', '/auth/v1/token?grant_type=password', {
      body: { email: 'owner@team.test', password: 'correct horse 42' },
    });
    expect(sign_in.status).toBe(200);
    expect((await Promise.all(floods)).map((r) => r.status)).toEqual(Array(20).fill(413));
  });

  it('a table request without a sign-in takes only a small body', async () => {
    const reply = await stream_body(backend, '/rest/v1/module_records', 64 * 1024, { declare: true });
    expect(reply.status).toBe(413);
  });
});

describe('bodies of signed-in callers', () => {
  it('an upload of 2,000 records is read off the event loop and stored', async () => {
    const rows = Array.from({ length: 2000 }, (_, n) =>
      record(`rec_${String(n).padStart(4, '0')}`, 'ws_team', 'contacts', {
        name: `Customer ${n}`,
        notes: 'x'.repeat(100),
      }),
    );
    const reply = await backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token,
      body: rows,
      headers: UPSERT,
    });
    expect(reply.status, reply.text).toBe(201);
    expect(await backend.sql('SELECT count(*)::int AS n FROM public.module_records')).toEqual([{ n: 2000 }]);
    const uneven = await backend.call('POST', '/rest/v1/module_records?on_conflict=id', {
      token,
      body: [...rows.slice(0, 1999), { id: 'rec_odd' }],
      headers: UPSERT,
    });
    expect([uneven.status, uneven.body.message]).toEqual([400, 'All object keys must match.']);
  });

  it.each([
    ['announced', true],
    ['sent without a length', false],
  ])('a photo upload past its size %s is refused with the photo sentence', async (_name, declare) => {
    const reply = await stream_body(backend, '/functions/v1/vision-api/photo?workspace=ws_team', 8 * 1024 * 1024, {
      declare,
      token,
      content_type: 'multipart/form-data; boundary=x',
    });
    expect([reply.status, reply.body.message]).toEqual([413, 'The photo is still too large. Choose a smaller image.']);
  });

  it('a body over 16 MB is refused', async () => {
    const reply = await stream_body(backend, '/rest/v1/module_records', 17 * 1024 * 1024, { declare: true, token });
    expect([reply.status, reply.body]).toEqual([413, TOO_LARGE]);
  });
});
