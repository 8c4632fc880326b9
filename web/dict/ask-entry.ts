// Before a typed reading is learnt as fixed: when the service knows several readings of the word,
// the user is asked whether to keep it as a question with candidates instead.
import type { Choice, ChoiceOptions } from '../shell/dialogs';
import type { UserEntry } from '../core/dict/dict-types';
import { fixedOrCandidatesChoice, fixedOrCandidatesQuestion } from '../core/dict/page-texts';

const maxCandidates = 8;
const kanaOnly = /^[\u3041-\u3096\u30fc]+$/;

export interface AskEntryParts {
  isLocal(): boolean;
  /** POST "/v1/candidates" for the surface. */
  candidates(surface: string): Promise<unknown>;
  choiceDialog(text: string, options: ChoiceOptions): Promise<Choice>;
}

/** The readings of a "/v1/candidates" answer that are kana text, without repeats, in its order. */
export function serviceReadings(answer: unknown): string[] {
  const readings = (answer as { readings?: unknown } | null)?.readings;
  if (!Array.isArray(readings)) return [];
  const kept: string[] = [];
  for (const reading of readings) {
    if (typeof reading === 'string' && kanaOnly.test(reading) && !kept.includes(reading)) kept.push(reading);
  }
  return kept;
}

/** The entry to learn for a typed reading, or null when the user gives up. */
export async function askFixedOrCandidates(parts: AskEntryParts, surface: string, reading: string): Promise<UserEntry | null> {
  const fixed: UserEntry = { surface, fixed: reading };
  if (parts.isLocal()) return fixed;
  let readings: string[];
  try {
    readings = serviceReadings(await parts.candidates(surface));
  } catch {
    readings = []; // not shown: the word is learnt as fixed
  }
  if (readings.length < 2) return fixed;
  const candidates = [reading, ...readings.filter((r) => r !== reading)].slice(0, maxCandidates);
  const choice = await parts.choiceDialog(
    fixedOrCandidatesQuestion(surface, reading, readings, candidates),
    fixedOrCandidatesChoice,
  );
  if (choice === 'ok') return { surface, candidates };
  if (choice === 'alt') return fixed;
  return null;
}
