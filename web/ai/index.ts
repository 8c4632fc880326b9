// What the AI and cost subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from './cost-ledger';
export * from './legacy-month';
export * from './proofread-state';
export * from './cost-accounting';
export * from './cost-texts';
export * from './decide-task';
export * from './own-openai';
export { costsSection, costsOf, ownKeyOf } from './costs-section';
export * from './proofread-task';
export * from './proof-paragraphs';
export * from './range-task';
export * from './proof-learn';
export * from './finding-actions';
export * from './proofread-ask';
export * from './proofread-run';
export { proofreadSection } from './proofread-section';
export { findingsSection } from './findings-section';
export * from './range-ask';
export { rangeSection } from './range-section';
