// Runs page modules (the synchronisation engine) in Node against the hosted gateway: `fetch` to
// the API origin goes to the gateway on loopback, trusting only its certificate, and a small
// in-memory `localStorage` stands in for the browser's.
import { request } from 'node:https';
import { vi } from 'vitest';
import { API_ORIGIN, type HostedBackend } from './hosted_backend';
import type { Session } from '../../src/account/session';

class MemoryStorage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  clear() {
    this.items.clear();
  }
}

/** Counts of what went to the gateway, for benchmarks. */
export const gateway_traffic = { requests: 0, received_bytes: 0 };

function gateway_fetch(hosted: HostedBackend) {
  return (url: string, init: RequestInit = {}) => {
    if (!url.startsWith(API_ORIGIN)) throw new Error(`Unexpected request to ${url}`);
    const target = new URL(url.slice(API_ORIGIN.length), hosted.info.url);
    return new Promise<Response>((done, fail) => {
      const req = request(
        target,
        { method: init.method ?? 'GET', ca: hosted.info.certificate, headers: init.headers as Record<string, string> },
        (res) => {
          const chunks: Buffer[] = [];
          res.on('data', (chunk: Buffer) => chunks.push(chunk));
          res.on('end', () => {
            const body = Buffer.concat(chunks);
            gateway_traffic.requests += 1;
            gateway_traffic.received_bytes += body.length;
            const status = res.statusCode ?? 0;
            done(new Response(status === 204 ? null : body, { status }));
          });
          res.on('error', fail);
        },
      );
      req.on('error', fail);
      req.end(typeof init.body === 'string' ? init.body : undefined);
    });
  };
}

/** Points the page's hosted configuration, `fetch` and `localStorage` at the gateway and memory. */
export function install_engine_in_node(hosted: HostedBackend): void {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', API_ORIGIN);
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', hosted.info.api_key);
  vi.stubGlobal('fetch', gateway_fetch(hosted));
  vi.stubGlobal('localStorage', new MemoryStorage());
}

/** Signs in with a password, answering the session as the page keeps it. */
export async function sign_in(hosted: HostedBackend, email: string, password: string): Promise<Session> {
  const reply = await hosted.call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
  if (reply.status !== 200) throw new Error(`sign-in of ${email} answered ${reply.status}`);
  const body = reply.body as Session;
  return {
    ...body,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    user: { ...body.user, app_metadata: body.user.app_metadata ?? {} },
  };
}
