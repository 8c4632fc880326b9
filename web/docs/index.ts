// What the documents subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from './docs-section';
export * from '../core/docs/project-file';
export * from '../core/docs/project-read';
export * from './open-project';
export * from './ruby-section';
export * from './save-section';
