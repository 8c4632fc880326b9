import { defineConfig } from 'vitest/config';

// Page logic tests sit beside the code under web/. The DOM is happy-dom's.
export default defineConfig({
  test: {
    include: ['web/**/*.test.ts'],
    environment: 'happy-dom',
  },
});
