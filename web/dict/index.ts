// What the dictionary subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from './default-dict';
export * from './dict-types';
export * from './newlines';
export * from './dict-lookup';
export * from './dict-edit';
export * from './dict-names';
export * from './entry-rules';
export * from './text-entries';
export * from './dictionary-fixes';
export * from './dict-csv';
export * from './dict-json';
export * from './import-entries';
export * from './import-diff';
export * from './import-texts';
export * from './dict-store';
export * from './page-texts';
export * from './dict-section';
export * from './misreads-log';
export * from './current-reading';
export * from './learn-item';
export * from './learn-reports';
export * from './misreads-recorder';
export * from './misreads-section';
