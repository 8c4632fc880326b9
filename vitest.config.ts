import { defineConfig } from 'vitest/config';

// Page logic tests sit beside the code; files that need a DOM say `// @vitest-environment happy-dom`.
export default defineConfig({
  test: {
    include: ['web/**/*.test.ts'],
  },
});
