import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { webcrypto } from 'node:crypto';
import { CompressionStream, DecompressionStream } from 'node:stream/web';

// Waiting for the page (findBy…, waitFor) waits for an answer, however slow a busy machine is;
// the limit only stops a test that would otherwise wait for ever.
configure({ asyncUtilTimeout: 30_000 });

// Browsers give the page Web Crypto and the compression streams. jsdom's window lacks them: the
// tests take Node's own.
if (!globalThis.crypto?.subtle) {
  Object.defineProperty(globalThis, 'crypto', { value: webcrypto, configurable: true, writable: true });
}
if (typeof globalThis.DecompressionStream === 'undefined') {
  Object.assign(globalThis, { CompressionStream, DecompressionStream });
}
