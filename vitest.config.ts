import { defineConfig } from 'vitest/config';

// Page logic tests sit beside the code; files that need a DOM say `// @vitest-environment happy-dom`.
// Every test fails when the page leaves a promise rejection unhandled.
export default defineConfig({
  test: {
    include: ['web/**/*.test.ts'],
    setupFiles: ['web/unhandled-rejections.setup.ts'],
  },
});
