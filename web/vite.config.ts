import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { builtFacts } from './vite/built_facts.ts';
import { staticSite } from './vite/static_site.ts';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  plugins: [
    react(),
    builtFacts({
      legalDocuments: here('./src/account/legal/documents'),
      betaInstallers: here('./public/downloads/beta/0.3.0'),
    }),
    staticSite({ beta_folder: here('./public/downloads/beta/0.3.0'), beta_path: 'downloads/beta/0.3.0' }),
  ],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The host serves these files from memory; keep names stable per build.
    assetsDir: 'assets',
    // dist/.vite/manifest.json names each built asset, the import worker's among them.
    manifest: true,
  },
  // The import worker is a module worker of its own asset, listed in the build manifest.
  worker: { format: 'es' },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    // Every run takes the files and the tests in a new order (its seed is printed), so that no
    // test can lean on another having run first.
    sequence: { shuffle: true },
    // Screens render slowly on a busy machine: a test waits for its events, not for a deadline.
    // These limits only stop a hang.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 30_000 } },
    // Each test file runs in a page environment and a module graph of its own, made afresh in a
    // worker process that stays: the DOM library is loaded once per worker, not once per file,
    // which was most of the suite's time. Objects Node's own libraries make (better-sqlite3's
    // errors) come from the worker's context, not the file's, so `instanceof Error` does not know
    // them (see src/test/fake_host/library_text.ts). Half the cores, and at least two: with a
    // worker per core on a busy machine, workers starve one another and the runner gives up on
    // starting one (its own limit).
    pool: 'vmForks',
    maxWorkers: Math.max(2, Math.floor(availableParallelism() / 2)),
  },
});
