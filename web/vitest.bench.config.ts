import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    benchmark: { include: ['bench/**/*.bench.ts'] },
    testTimeout: 600_000,
    // One file at a time, so that figures are not taken while another benchmark runs.
    fileParallelism: false,
  },
});
