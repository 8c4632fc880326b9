// A dictionary change made from the reading view: stored at once, followed by a whole check, the
// same word picked again, and the correction recorded when the change came from learning.
import type { CorrectionHow } from '../core/check/check-types';
import type { DictContext } from './context';
import type { DictChangeOutcome } from './seams';
import { storeDicts, type DictStoreParts } from './dict-store';
import type { WordDict } from '../core/dict/dict-types';
import { recheckStoppedText } from '../core/dict/page-texts';

export interface DictChangeParts extends DictStoreParts {
  seams: {
    records: Pick<DictContext['seams']['records'], 'renderDictList' | 'renderDictPicker' | 'currentReading' | 'recordCorrection'>;
    check: Pick<DictContext['seams']['check'], 'checkWithCosts'>;
    view: Pick<DictContext['seams']['view'], 'pickRange' | 'pickedWord' | 'renderView' | 'renderPicked'>;
  };
}

/**
 * Answers the reading of the picked word after the check, or the reading now at the span when
 * nothing is picked. The check spends like the check button's: behind the same sign-in and
 * estimate, with its cost recorded. A failed or stopped check leaves the new dictionaries stored
 * and records nothing.
 */
export async function applyDictChange(
  parts: DictChangeParts,
  dicts: WordDict[],
  begin: number,
  end: number,
  how?: CorrectionHow,
): Promise<DictChangeOutcome> {
  const { records, check, view } = parts.seams;
  const before = records.currentReading(begin, end);
  await storeDicts(parts, dicts);
  const spent = await check.checkWithCosts();
  if (spent === null) throw new Error(recheckStoppedText);
  view.pickRange(begin, end);
  view.renderView();
  view.renderPicked();
  const after = records.currentReading(begin, end);
  if (how !== undefined) await records.recordCorrection(begin, end, before, after.reading, how);
  return { reading: view.pickedWord()?.reading ?? after.reading, cost: spent.cost };
}
