// What the reading-check subsystem offers the rest of the page: the shell and the other
// sections import it from here, never from the modules behind it.
export * from '../account/account-section';
export * from '../core/check/check-message';
export * from './check-pipeline';
export * from '../core/check/check-request';
export * from './check-section';
export * from '../core/check/check-types';
export * from '../core/check/fix-lists';
export * from '../core/check/key-warnings';
export * from '../core/check/pseudo-origins';
export * from './reading-view-section';
export * from '../core/check/relay-fetch';
export * from '../core/check/sample-project';
export * from '../core/check/service-client';
export * from './service-status';
export * from './local-section';
