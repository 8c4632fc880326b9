// What the reading-check subsystem offers the rest of the page: the shell and the other
// sections import it from here, never from the modules behind it.
export * from './account-section';
export * from './check-message';
export * from './check-pipeline';
export * from './check-request';
export * from './check-section';
export * from './check-types';
export * from './fix-lists';
export * from './key-warnings';
export * from './pseudo-origins';
export * from './reading-view-section';
export * from './relay-fetch';
export * from './sample-project';
export * from './service-client';
export * from './service-status';
export * from './local-section';
