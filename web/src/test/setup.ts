import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { vi } from 'vitest';
import { webcrypto } from 'node:crypto';
import * as web_streams from 'node:stream/web';

// Waiting for the page (findBy…, waitFor) waits for an answer, however slow a busy machine is;
// the limit only stops a test that would otherwise wait for ever.
configure({ asyncUtilTimeout: 30_000 });

// The same for vi.waitFor, whose own limit is one second unless a test names another.
const wait_for = vi.waitFor.bind(vi);
vi.waitFor = (callback, options) =>
  wait_for(callback, typeof options === 'number' ? { timeout: options } : { timeout: 30_000, ...options });

// Browsers give the page Web Crypto and the streams (readable, writable, transform, compression,
// text). jsdom's window lacks them: the tests take Node's own, each one the window does not have.
if (!globalThis.crypto?.subtle) {
  Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true, writable: true });
}
for (const [name, stream_class] of Object.entries(web_streams)) {
  if (!(name in globalThis)) {
    Object.defineProperty(globalThis, name, { value: stream_class, configurable: true, writable: true });
  }
}
