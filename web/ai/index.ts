// What the AI and cost subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from '../core/ai/cost-ledger';
export * from '../core/ai/legacy-month';
export * from '../core/ai/proofread-state';
export * from '../core/ai/cost-accounting';
export * from '../core/ai/cost-texts';
export * from '../core/ai/decide-task';
export * from '../core/ai/own-openai';
export { costsSection, costsOf, ownKeyOf } from './costs-section';
export * from '../core/ai/proofread-task';
export * from '../core/ai/proof-paragraphs';
export * from '../core/ai/range-task';
export * from '../core/ai/proof-learn';
export * from './finding-actions';
export * from '../core/ai/proofread-ask';
export * from '../core/ai/proofread-run';
export { proofreadSection } from './proofread-section';
export { findingsSection } from './findings-section';
export * from '../core/ai/range-ask';
export { rangeSection } from './range-section';
