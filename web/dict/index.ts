// What the dictionary subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from '../core/dict/default-dict';
export * from '../core/dict/dict-types';
export * from '../core/dict/newlines';
export * from '../core/dict/dict-lookup';
export * from '../core/dict/dict-edit';
export * from '../core/dict/dict-names';
export * from '../core/dict/entry-rules';
export * from '../core/dict/text-entries';
export * from '../core/dict/dictionary-fixes';
export * from '../core/dict/dict-csv';
export * from '../core/dict/dict-json';
export * from '../core/dict/import-entries';
export * from '../core/dict/import-diff';
export * from '../core/dict/import-texts';
export * from './dict-store';
export * from '../core/dict/page-texts';
export * from './dict-section';
export * from '../core/dict/misreads-log';
export * from '../core/dict/current-reading';
export * from '../core/dict/learn-item';
export * from '../core/dict/learn-reports';
export * from '../core/dict/misreads-recorder';
export * from './misreads-section';
