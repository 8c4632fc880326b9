import { defineConfig } from 'vitest/config';

// Page logic tests sit beside the code; files that need a DOM say `// @vitest-environment happy-dom`.
// Every test fails when the page leaves a promise rejection unhandled.
export default defineConfig({
  test: {
    include: ['web/**/*.test.ts'],
    setupFiles: ['web/unhandled-rejections.setup.ts'],
    // Time limits only catch a test that hangs; the full suite shares a loaded machine, where
    // building a page of markup in happy-dom can take several seconds.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // CTest runs the page tests beside the browser and end-to-end suites; a few workers keep
    // them from starving each other.
    maxWorkers: 4,
  },
});
