import { defineConfig } from 'vitest/config';
import { availableParallelism } from 'node:os';

// Contract tests of the gateway against a real PostgreSQL (run through tools/with-postgres.sh).
// Each file works in a database of its own, so files run in parallel: at least two at a time, since
// a file spends most of its time waiting for the database (the runner's own default, one fewer
// than the cores, leaves one file at a time on a two-core machine).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['test/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    maxWorkers: Math.max(2, availableParallelism() - 1),
  },
});
