// The dictionary sections' own elements: the word dictionaries, the dictionary page and the misreads log.
import type { ElementSpec, ElementsOf } from '../shell/elements';

export const dictElementSpec = {
  wordDictsCount: ['word-dicts-count', 'span'],
  wordDictsList: ['word-dicts-list', 'div'],
  learnNotice: ['learn-notice', 'div'],
  learnNoticeText: ['learn-notice-text', 'p'],
  learnNoticeSettings: ['learn-notice-settings', 'button'],
  learnNoticeClose: ['learn-notice-close', 'button'],
  learnOn: ['learn-on', 'input'],
  dictList: ['dict-list', 'ul'],
  dictNewName: ['dict-new-name', 'input'],
  dictCreate: ['dict-create', 'button'],
  dictImportTo: ['dict-import-to', 'select'],
  dictImport: ['dict-import', 'button'],
  userdictTitle: ['userdict-title', 'h4'],
  userdictList: ['userdict-list', 'ul'],
  userdictEmpty: ['userdict-empty', 'p'],
  misreadsOn: ['misreads-on', 'input'],
  misreadsCount: ['misreads-count', 'p'],
  misreadsList: ['misreads-list', 'ul'],
  misreadsCsv: ['misreads-csv', 'button'],
  misreadsJson: ['misreads-json', 'button'],
  misreadsClear: ['misreads-clear', 'button'],
  learnSentCount: ['learn-sent-count', 'p'],
  learnSentList: ['learn-sent-list', 'ul'],
} as const satisfies ElementSpec;

export type DictElements = ElementsOf<typeof dictElementSpec>;
