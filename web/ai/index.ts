// What the AI and cost subsystem offers the rest of the page: the shell and the other sections
// import it from here, never from the modules behind it.
export * from './cost-ledger';
export * from './legacy-month';
export * from './proofread-state';
