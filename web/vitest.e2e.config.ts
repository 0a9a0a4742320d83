import { defineConfig } from 'vitest/config';

// Whole-program tests: headless Chromium against the built page (web mode), and the
// desktop executable under Xvfb driven through WebKitWebDriver.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    // Limits that only stop a hang: starting the desktop program alone waits for three events of
    // up to a minute each, and a busy machine may take many times the usual time for any step.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    // expect.poll waits for the page to reach a state; a second is no limit on a busy machine.
    expect: { poll: { timeout: 60_000 } },
    fileParallelism: false,
  },
});
