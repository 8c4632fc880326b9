// Installs the user dictionaries on the page: the dictionary page of the settings dialog, the
// toolbar picker and the learn panel, and fills the dictionary seam and the dictionary half of
// the records seam.
import type { DictContext } from './context';
import type { PageSection } from '../shell/section';
import { applyDictChange } from './apply-dict-change';
import { askFixedOrCandidates } from './ask-entry';
import { createDictPage } from './dict-page';
import { createDictPicker } from './dict-picker';
import { createLearnPanel } from './learn-panel';
import { createSettingsNote } from './settings-note';
import { addToLearnTarget, learnedMessage, storeDicts } from './dict-store';
import { candidateEntry, entryLabel } from '../core/check/reading-html';

export const dictSection: PageSection<DictContext> = {
  claims: ['dictNewName', 'dictCreate', 'dictImportTo', 'dictImport'],
  install(ctx: DictContext) {
    const { seams } = ctx;
    const note = createSettingsNote(ctx.el);
    const candidates = (surface: string) => ctx.serviceClient.candidates(surface);
    const page = createDictPage({
      doc: ctx.doc,
      el: ctx.el,
      bridge: ctx.bridge,
      state: ctx.state,
      seams,
      choiceDialog: ctx.choiceDialog,
      entryLabel,
      ...note,
    });
    const picker = createDictPicker({ doc: ctx.doc, el: ctx.el, state: ctx.state, showMessage: ctx.showMessage });
    const changeParts = { bridge: ctx.bridge, state: ctx.state, seams };
    const dictChange: DictContext['seams']['dict']['applyDictChange'] = (dicts, begin, end, how) =>
      applyDictChange(changeParts, dicts, begin, end, how);
    const askEntry = (surface: string, reading: string) =>
      askFixedOrCandidates({ isLocal: ctx.isLocal, candidates, choiceDialog: ctx.choiceDialog }, surface, reading);
    const learnPanel = createLearnPanel({
      doc: ctx.doc,
      state: ctx.state,
      runBusy: ctx.runBusy,
      showMessage: ctx.showMessage,
      candidates,
      askFixedOrCandidates: askEntry,
      applyDictChange: dictChange,
      entryLabel,
      candidateEntry,
    });
    page.wire();
    Object.assign(seams.records, {
      renderDictList: page.renderDictList,
      renderDictPicker: picker.renderDictPicker,
      storeDicts: (dicts: Parameters<typeof storeDicts>[1]) => storeDicts(changeParts, dicts),
    });
    Object.assign(seams.dict, {
      learnPanel,
      applyDictChange: dictChange,
      askFixedOrCandidates: askEntry,
      addToLearnTarget: (entry) => addToLearnTarget(ctx.state, entry),
      learnedMessage,
    } satisfies typeof seams.dict);
  },
};
