// Types of the reading stand-in's answer functions, for the page tests that use them.
export const MODES: string[];
export const MAX_TEXT: number;
export const MAX_OVERRIDES: number;
export const MAX_ENTRIES: number;

export interface ReadingFaults {
  account?: { available: number } | null;
  zelKey?: 'ok' | 'rejected';
  claudeKey?: 'ok' | 'rejected';
}

export function checkNormalizeBody(body: unknown, options?: { estimate?: boolean }): string | null;
export function normalizeAnswer(body: { text: string; options?: object }, faults?: ReadingFaults): Record<string, unknown>;
export function estimateAnswer(body: { text: string; options?: object }): Record<string, unknown>;
