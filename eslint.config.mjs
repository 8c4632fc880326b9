// Lint for the page and the test equipment. web/layering.test.ts holds the folder rules; the
// cycle rule here names the import where a circle closes.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import { importX } from 'eslint-plugin-import-x';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig(
  { ignores: ['dist/', 'build*/', 'bench/out/', 'test-output/', '**/node_modules/'] },
  {
    extends: [js.configs.recommended, tseslint.configs.recommended],
    rules: {
      // A leading underscore marks what is left unused on purpose (a callback's parameter, a
      // field split off a rest object).
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrorsIgnorePattern: '^_' },
      ],
      // An empty catch is how best-effort clean-up says a failure does not matter.
      'no-empty': ['error', { allowEmptyCatch: true }],
      // File-name cleaners match control characters on purpose.
      'no-control-regex': 'off',
      // Japanese text uses the ideographic space, in comments and literals alike.
      'no-irregular-whitespace': ['error', { skipComments: true, skipRegExps: true, skipTemplates: true }],
      // The page swaps an internal failure for the message its user reads, on purpose.
      'preserve-caught-error': 'off',
    },
  },
  {
    files: ['web/**/*.ts'],
    plugins: { 'import-x': importX },
    settings: {
      // The cycle rule follows only files it may parse; `./foo` finds `./foo.ts` through the
      // TypeScript resolver.
      'import-x/extensions': ['.ts'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts'] },
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: 'tsconfig.json' })],
    },
    languageOptions: {
      parserOptions: { project: 'tsconfig.json', tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // Type-only imports count: a circle of types still ties the modules together.
      'import-x/no-cycle': ['error', { includeTypes: true }],
      // A promise nobody awaits or hands on loses its rejection. These two read the types, from
      // the root tsconfig's one program.
      '@typescript-eslint/no-floating-promises': 'error',
      // Async event listeners are deliberate here: their bodies run under the busy guard or
      // catch their own failures. A promise as a condition or a spread is still refused.
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: false }],
    },
  },
  {
    // Declarations that only the DOM-free build reads (the root tsconfig leaves them out);
    // nothing in them runs.
    files: ['web/core/globals.d.ts'],
    extends: [tseslint.configs.disableTypeChecked],
  },
  {
    // Tests reach into parsed files and requests to look or to break them on purpose.
    files: ['web/**/*.test.ts', 'tests/**'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    // Node scripts; code they hand to a browser or a web view runs there.
    files: ['**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
