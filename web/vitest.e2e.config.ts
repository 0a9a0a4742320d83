import { defineConfig } from 'vitest/config';

// Whole-program tests: headless Chromium against the built page (web mode), and the
// desktop executable under Xvfb driven through WebKitWebDriver.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
