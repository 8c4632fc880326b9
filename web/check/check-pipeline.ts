// The check pipeline: the builders every request about the manuscript is made with, and the
// check itself with its three roads (the built-in sample, the local analyzer, the service) and
// the service road's ruby and second-reader passes.
import type { CheckContext } from './context';
import type { CheckSeam } from './seams';
import { secondReaderOn } from '../core/base/preferences';
import type { CheckResult, NormalizeOptions } from '../core/check/check-types';
import { normalizeText } from '../core/check/chunked-check';
import { pinnedReading } from '../core/check/decision-sources';
import { plainWordsInSlices, viewItemsInSlices } from '../core/check/reading-html';
import { collectInSlices, sliceClock } from '../core/base/slices';
import { chunkProgress, secondProgress } from './check-progress';
import { projectChecked, type CheckMode } from '../core/docs/project-file';
import { entriesInText } from '../core/dict/text-entries';
import type { TextEntries } from '../core/dict/dict-types';
import {
  analysedTextOf,
  autoDepthOf,
  checkModeOf,
  domainOf,
  optionsOf,
  realignedFixes,
  secondEntriesOf,
  withSecondEntries,
} from '../core/check/check-request';
import { checkTexts, type CheckNotes } from '../core/check/check-message';

/** How the last check went, for its message. */
export interface CheckRunNotes extends Omit<CheckNotes, 'cost'> {
  road: 'sample' | 'local' | 'service';
}

export interface CheckPipeline extends Omit<CheckSeam, 'takeToolbar' | 'checkWithCosts'> {
  /** Whether the last second-reader pass reached the voice engine; true until one ran. */
  engineOk(): boolean;
  /** What the last `runCheck` did beyond its result. */
  lastRun(): CheckRunNotes | null;
}

type PipelineContext = Pick<
  CheckContext,
  'state' | 'el' | 'seams' | 'store' | 'serviceClient' | 'isLocal' | 'activeSample' | 'showMessage'
>;

export function createCheckPipeline(ctx: PipelineContext): CheckPipeline {
  const { state, el, seams } = ctx;
  let engineFlag = true;
  let last: CheckRunNotes | null = null;

  const toolbarMode = (): CheckMode => checkModeOf(el.mode.value);

  function analysedText(): string {
    const names = state.script.on ? (text: string) => seams.speech.blankNames(text) : null;
    return analysedTextOf(state.text, state.chapters.read_headings, names);
  }

  function textEntries(): TextEntries {
    return entriesInText(analysedText(), state.dicts, state.enabled);
  }

  const currentDomain = (): string | null => domainOf(el.domain.value, ctx.isLocal());

  function withDomain<T extends object>(body: T): T & { domain?: string } {
    const domain = currentDomain();
    return domain === null ? body : { ...body, domain };
  }

  function optionsWith(mode: CheckMode, entries: TextEntries['entries']): NormalizeOptions {
    return optionsOf({
      domain: currentDomain(),
      mode,
      ownKey: seams.ai.usesOwnOpenAi(mode),
      autoDepth: autoDepthOf(el.autoDepth.value),
      entries: withSecondEntries(entries, state.secondEntries),
    });
  }

  const requestOptions = (mode: CheckMode = toolbarMode()): NormalizeOptions => optionsWith(mode, textEntries().entries);

  /**
   * A pass's result becomes the page's, with the word list drawn from it. The list is drawn in
   * slices (a token per one or two units of a novel), and the result and its list are taken
   * together, so the view never sees one without the other.
   */
  async function keep(result: CheckResult): Promise<void> {
    const text = state.text;
    const words = await plainWordsInSlices(result.tokens, result.decisions, sliceClock());
    // The editor stays open between slices: a result of an older text is not taken.
    if (state.text !== text) throw new Error(checkTexts.textChanged);
    state.checked = result;
    state.words = words;
    state.savedOriginals.clear();
  }

  async function finish(result: CheckResult, pinned: boolean): Promise<CheckResult> {
    await keep(result);
    const text = state.text;
    const clock = sliceClock();
    // The view's items of this result, built ahead so that drawing it does not build them at once.
    await viewItemsInSlices(result.decisions, state.words, clock);
    const pinnedNow = pinned ? await collectInSlices(result.decisions, pinnedReading, clock) : [];
    if (state.text !== text) throw new Error(checkTexts.textChanged);
    state.pinned = pinnedNow;
    return result;
  }

  function realignRubyFixes(tokens: CheckResult['tokens']): boolean {
    state.rubyMisses = [];
    const { fixes, misses, changed } = realignedFixes(state.fixes, tokens);
    state.fixes = fixes;
    state.rubyMisses = misses;
    return changed;
  }

  async function runCheck(mode: CheckMode = toolbarMode()): Promise<CheckResult> {
    if (state.text.trim() === '') throw new Error(checkTexts.empty);
    const none = { ownAi: '', second: null, dropped: 0, local: [] };

    const sample = ctx.activeSample();
    if (sample) {
      const saved = projectChecked(sample.project);
      if (saved === null) throw new Error(checkTexts.noSampleResult);
      last = { road: 'sample', ...none };
      return finish(saved, true);
    }

    const analysed = analysedText();
    if (ctx.isLocal()) {
      const localText = state.text;
      const { result, notes } = await seams.local.checkLocal(analysed);
      if (state.text !== localText) throw new Error(checkTexts.textChanged);
      last = { road: 'local', ...none, local: notes };
      return finish(result, false);
    }

    state.secondEntries = [];
    state.suspects = [];
    const entries = entriesInText(analysed, state.dicts, state.enabled);
    const checkedText = state.text;
    // The editor stays open while a check runs: an answer about an older text would put
    // readings at the wrong places, so it is not kept.
    const pass = async () => {
      const answer = await normalizeText(analysed, {
        client: ctx.serviceClient,
        options: { ...optionsWith(mode, entries.entries), outputs: ['diff', 'tokens'] },
        fixes: state.fixes,
        progress: chunkProgress(ctx.showMessage),
        clock: sliceClock(),
      });
      if (state.text !== checkedText) throw new Error(checkTexts.textChanged);
      return answer;
    };
    let result = await pass();
    await keep(result);

    if (realignRubyFixes(result.tokens)) {
      result = await pass();
      await keep(result);
    }

    let second: CheckNotes['second'] = null;
    const speaker = el.speaker.value;
    if (secondReaderOn(ctx.store) && speaker !== '') {
      const taken = [...result.decisions, ...state.fixes];
      const { found, engineOk } = await seams.speech.secondReading(
        analysed,
        result.tokens,
        taken,
        Number(speaker),
        secondProgress(ctx.showMessage),
      );
      if (state.text !== checkedText) throw new Error(checkTexts.textChanged);
      engineFlag = engineOk;
      state.suspects = found;
      state.secondEntries = secondEntriesOf(found, entries.entries);
      second = { engineOk, suspects: found.length, fast: mode === 'fast' };
    }

    if (mode !== 'fast' && state.secondEntries.length > 0) {
      result = await pass();
      await keep(result);
    }

    let ownAi = '';
    if (seams.ai.usesOwnOpenAi(mode)) {
      await seams.ai.askOwnOpenAi(result);
      if (state.text !== checkedText) throw new Error(checkTexts.textChanged);
      ownAi = seams.ai.ownAiNote();
    }

    last = { road: 'service', ownAi, second, dropped: entries.dropped, local: [] };
    return finish(result, true);
  }

  return {
    runCheck,
    analysedText,
    textEntries,
    currentDomain,
    withDomain,
    requestOptions,
    engineOk: () => engineFlag,
    lastRun: () => last,
  };
}
