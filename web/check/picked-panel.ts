// The picked-word panel ("選んだ語"): what the user picked in the reading view and what can be
// done there — another reading, a fix taken back, a misread reported, learning, range asks and
// proofreading (the last three through the seams). Everything is built from text nodes.
import type { CheckContext } from './context';
import type { PickedWord, ReadingDecision, Span } from '../core/check/check-types';
import type { ReadingView } from './reading-view';
import { isHiragana } from '../core/base/labels';
import { findEntry } from '../core/dict/dict-lookup';
import { removeEntry } from '../core/dict/dict-edit';
import { removeFixes, upsertFix } from '../core/check/fix-lists';
import { isBuiltinEntry } from '../core/check/reading-html';
import { locateChunk } from '../core/check/split-text';
import {
  appliedText,
  applyReadingText,
  builtinHint,
  candidateLabel,
  customPlaceholder,
  decisionNote,
  decisionReadingLine,
  fixedNoteText,
  fromUserDict,
  lineOf,
  noPickHint,
  notHiraganaText,
  offeredReadings,
  plainReadingLine,
  proofButtonText,
  proofSentenceTitle,
  removedBackText,
  removedLaterText,
  reportBusyText,
  reportedText,
  reportNotHiraganaText,
  sentenceButtonText,
  sentenceExcerpt,
  sentenceHeading,
  sentenceHint,
  suspectNoteText,
  unfixBusyText,
  unfixedText,
  wordButtonText,
  wordHeading,
} from '../core/check/picked-texts';

type PanelParts = Pick<
  CheckContext,
  'doc' | 'el' | 'state' | 'seams' | 'serviceClient' | 'showMessage' | 'runBusy' | 'isLocal' | 'setEnabled'
>;

export interface PickedPanel {
  pickedWord(): PickedWord | null;
  pickRange(begin: number, end: number): void;
  renderPicked(): void;
  candidatesPanel(d: ReadingDecision): HTMLElement[];
  applyReading(word: PickedWord, reading: string): Promise<void>;
  undoReading(d: ReadingDecision): boolean;
}

export const spanKey = (span: Span): string => `${span.begin}:${span.end}`;

/** The index of the first record with exactly this span, or -1. */
function exactly(list: readonly Span[] | undefined, span: Span): number {
  return list ? list.findIndex((r) => r.begin === span.begin && r.end === span.end) : -1;
}

export function createPickedPanel(ctx: PanelParts, view: ReadingView): PickedPanel {
  const { doc, el, state, seams } = ctx;

  const node = <K extends keyof HTMLElementTagNameMap>(tag: K, text?: string, className?: string): HTMLElementTagNameMap[K] => {
    const element = doc.createElement(tag);
    if (text !== undefined) element.textContent = text;
    if (className) element.className = className;
    return element;
  };
  const hint = (text: string, id?: string) => {
    const p = node('p', text, 'hint');
    if (id) p.id = id;
    return p;
  };

  // Lists change in place (a fix replaces its decision), so spans are looked up afresh on
  // every user action; none of these runs in a loop.
  const decisionAt = (span: Span): number => exactly(state.checked?.decisions, span);

  function pickedWord(): PickedWord | null {
    const pick = state.picked;
    if (pick?.kind === 'site') {
      const d = state.checked?.decisions[pick.i];
      return d ? { surface: state.text.slice(d.begin, d.end), begin: d.begin, end: d.end, reading: d.reading, d } : null;
    }
    if (pick?.kind === 'word') {
      const w = state.words[pick.j];
      return w ? { surface: w.surface, begin: w.begin, end: w.end, reading: w.reading } : null;
    }
    return null;
  }

  function pickRange(begin: number, end: number): void {
    const span = { begin, end };
    const i = decisionAt(span);
    if (i >= 0) {
      state.picked = { kind: 'site', i };
      return;
    }
    const j = exactly(state.words, span);
    state.picked = j < 0 ? null : { kind: 'word', j };
  }

  function makeButton(id: string, text: string, action: () => unknown): HTMLButtonElement {
    const button = node('button', text);
    button.type = 'button';
    button.id = id;
    button.addEventListener('click', () => void action());
    return button;
  }

  function proofSentenceButton(begin: number, end: number, text = wordButtonText): HTMLButtonElement {
    const button = makeButton('proof-sentence', proofButtonText(text, seams.ai.ownKeyStored()), () =>
      seams.ai.proofreadSentence(begin, end),
    );
    button.title = proofSentenceTitle;
    button.disabled = ctx.isLocal() || !state.checked;
    // It goes where the toolbar's proofreading goes: while that button cannot be used (local
    // mode, or proofreading not on the page), this one says the same and stays disabled.
    if (ctx.el.proofread.disabled) {
      button.disabled = true;
      button.title = ctx.el.proofread.title;
    }
    return button;
  }

  /** Shows the view and the panel again after the readings at a span changed. */
  function redrawAt(span: Span): void {
    view.redrawSpans([span]);
    renderPicked();
  }

  async function applyReading(word: PickedWord, reading: string): Promise<void> {
    if (ctx.isLocal()) {
      await seams.local.applyLocalReading(word, reading);
      return;
    }
    const before = seams.records.currentReading(word.begin, word.end);
    const recorded = seams.records.recordCorrection(word.begin, word.end, before, reading, 'fix');
    state.fixes = upsertFix(state.fixes, { begin: word.begin, end: word.end, reading });
    const i = decisionAt(word);
    const decisions = state.checked?.decisions;
    if (decisions && i >= 0) {
      const d = decisions[i]!;
      const key = spanKey(d);
      if (!state.savedOriginals.has(key) && d.source !== 'override') state.savedOriginals.set(key, d);
      decisions[i] = { ...d, reading, source: 'override', changed_from_tokenizer: reading !== d.tokenizer_reading };
    }
    redrawAt(word);
    ctx.showMessage(appliedText(word.surface, reading));
    await recorded;
  }

  function undoReading(d: ReadingDecision): boolean {
    const key = spanKey(d);
    const saved = state.savedOriginals.get(key);
    const i = decisionAt(d);
    if (!saved || i < 0) return false;
    state.checked!.decisions[i] = saved;
    state.savedOriginals.delete(key);
    return true;
  }

  function candidatesPanel(d: ReadingDecision): HTMLElement[] {
    const word: PickedWord = { surface: state.text.slice(d.begin, d.end), begin: d.begin, end: d.end, reading: d.reading, d };
    const site = state.checked?.sites[exactly(state.checked.sites, d)];
    const offered = new Set<string>();
    const list = node('div', undefined, 'candidates');
    const offer = (reading: string) => {
      offered.add(reading);
      const label = node('label');
      const radio = node('input');
      radio.type = 'radio';
      radio.name = 'reading';
      radio.value = reading;
      radio.checked = reading === d.reading;
      radio.addEventListener('change', () => {
        if (radio.checked) void applyReading(word, reading);
      });
      label.append(radio, doc.createTextNode(candidateLabel(reading, d.probabilities)));
      list.append(label);
    };
    for (const reading of offeredReadings(d, site)) offer(reading);
    const out: HTMLElement[] = [list];

    if (fromUserDict(d)) {
      const found = findEntry(state.dicts, state.enabled, d.surface);
      if (found?.entry.fixed !== undefined) {
        const { dict, entry } = found;
        out.push(hint(fixedNoteText(dict.name, entry.fixed!), 'fixed-note'));
        out.push(
          makeButton('unfix-dict', '固定を外す', () =>
            ctx.runBusy(unfixBusyText, async () => {
              const dicts = removeEntry(state.dicts, dict.id, entry.surface);
              const { reading, cost } = await seams.dict.applyDictChange(dicts, d.begin, d.end);
              ctx.showMessage(unfixedText(dict.name, entry.surface, reading) + cost);
            }),
          ),
        );
      }
      if (!ctx.isLocal()) {
        ctx.serviceClient.candidates<{ readings?: unknown }>(d.surface).then(
          (answer) => {
            const readings = Array.isArray(answer?.readings) ? answer.readings : [];
            for (const reading of readings) {
              if (typeof reading === 'string' && isHiragana(reading) && !offered.has(reading)) offer(reading);
            }
          },
          () => {},
        );
      }
    }

    const custom = node('input');
    custom.type = 'text';
    custom.id = 'custom-reading';
    custom.placeholder = customPlaceholder;
    out.push(custom);

    const row = node('div', undefined, 'row');
    // The typed reading, else the checked candidate.
    const chosen = () => custom.value.trim() || (list.querySelector<HTMLInputElement>('input:checked')?.value ?? '');
    row.append(
      makeButton('apply-fix', applyReadingText, async () => {
        const reading = chosen();
        if (!isHiragana(reading)) ctx.showMessage(notHiraganaText);
        else await applyReading(word, reading);
      }),
    );
    const remove = makeButton('remove-fix', '直しを外す', async () => {
      state.fixes = removeFixes(state.fixes, d.begin, d.end);
      // The local road rebuilds its result from the tokens, which gives the reading back.
      const local = ctx.isLocal() && state.checked !== null;
      if (local && !(await seams.local.rebuildLocal())) return;
      const back = local || undoReading(d);
      redrawAt(d);
      ctx.showMessage(back ? removedBackText : removedLaterText);
    });
    remove.disabled = !state.fixes.some((f) => f.begin === d.begin && f.end === d.end);
    row.append(remove);
    const report = makeButton('report', '誤読を報告', () =>
      ctx.runBusy(reportBusyText, async () => {
        const expected = chosen();
        if (!isHiragana(expected)) throw new Error(reportNotHiraganaText);
        const chunk = locateChunk(state.text, d.begin, d.end);
        const answer = await ctx.serviceClient.feedback<{ known_site?: unknown }>({
          text: chunk.text,
          begin: chunk.begin,
          end: chunk.end,
          expected,
        });
        ctx.showMessage(reportedText(answer?.known_site === true));
      }),
    );
    report.hidden = ctx.isLocal();
    row.append(report);
    out.push(row);
    return out;
  }

  function renderPicked(): void {
    const panel = el.picked;
    panel.replaceChildren();
    const pick = state.picked;
    if (pick?.kind === 'range') {
      seams.ai.rangePanel(pick.begin, pick.end);
      panel.append(proofSentenceButton(pick.begin, pick.end));
      return;
    }
    if (pick?.kind === 'sentence') {
      const sentence = state.text.slice(pick.begin, pick.end);
      panel.append(
        node('h3', sentenceHeading(lineOf(state.text, pick.begin), sentence.length)),
        node('p', sentenceExcerpt(sentence), 'picked-sentence'),
        proofSentenceButton(pick.begin, pick.end, sentenceButtonText),
        hint(sentenceHint),
      );
      return;
    }
    const word = pickedWord();
    if (!word) {
      panel.append(hint(noPickHint));
      return;
    }
    const d = word.d;
    panel.append(node('h3', wordHeading(word.surface, lineOf(state.text, word.begin))));
    let line: string;
    if (!d) line = plainReadingLine(word.reading);
    else {
      const fromRuby = state.fixes.some((f) => f.from === 'ruby' && f.begin === d.begin && f.end === d.end);
      line = decisionReadingLine(d, fromRuby, fromRuby ? '' : decisionNote(d, state.suspects, state.dicts, state.enabled));
    }
    panel.append(node('p', line, 'reading-now'));
    const finding = seams.ai.findingNote(word.begin, word.end);
    if (finding) panel.append(finding);
    panel.append(proofSentenceButton(word.begin, word.end));
    if (!d) {
      const suspect = state.suspects.find((s) => s.begin <= word.begin && s.end >= word.end);
      if (suspect) panel.append(hint(suspectNoteText(suspect), 'suspect-note'));
    } else {
      panel.append(...candidatesPanel(d));
    }
    if (ctx.isLocal()) {
      const row = d ? null : seams.local.localFixRow(word);
      if (row) panel.append(row);
    } else if (!d || !isBuiltinEntry(d.entry_id)) {
      const learn = seams.dict.learnPanel(word);
      if (learn) panel.append(learn);
    } else {
      panel.append(hint(builtinHint));
    }
  }

  return { pickedWord, pickRange, renderPicked, candidatesPanel, applyReading, undoReading };
}
