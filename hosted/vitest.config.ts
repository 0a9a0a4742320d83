import { defineConfig } from 'vitest/config';

// Contract tests of the gateway against a real PostgreSQL (run through tools/with-postgres.sh).
// Each file works in a database of its own, so files run in parallel.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['test/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
