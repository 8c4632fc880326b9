// The sections of the other subsystems. Each one wires its own controls and fills its seams on
// the context; a feature control that no section claims stays disabled.
import type { PageContext } from '../shell/context';
import type { PageElements } from '../shell/elements';
import { costsSection } from '../ai/costs-section';
import { proofreadSection } from '../ai/proofread-section';
import { rangeSection } from '../ai/range-section';
import { findingsSection } from '../ai/findings-section';
import { settingsSection } from '../settings/settings-section';
import { welcomeSection } from '../welcome/welcome-section';
import { accountSection } from '../account/account-section';
import { checkSection } from '../check/check-section';
import { readingViewSection } from '../check/reading-view-section';
import { localSection } from '../check/local-section';
import { dictSection } from '../dict/dict-section';
import { misreadsSection } from '../dict/misreads-section';
import { scriptSection } from '../speech/script-section';
import { secondReaderSection } from '../speech/second-reader-section';
import { synthesisSection } from '../speech/synthesis-section';
import { castSection } from '../speech/cast-section';
import { chapterSection } from '../speech/chapter-section';
import { lineSaveSection } from '../speech/line-save-section';
import { rubySection } from '../docs/ruby-section';
import { saveSection } from '../docs/save-section';
import { docsSection } from '../docs/docs-section';

/**
 * Toolbar, tab and settings controls whose handlers belong to the sections. A section claims
 * the ones it wires; the others stay disabled and say so in their tooltip, so that no control
 * looks usable while nothing answers it.
 */
export const featureControls = [
  'open',
  'save',
  'saveTxt',
  'check',
  'proofread',
  'proofreadStop',
  'synth',
  'openSettings',
  'dictionary',
  'scriptOn',
  'tabEdit',
  'tabView',
  'settingsSample',
  'welcomeSample',
  'learnOn',
  'aiKey',
  'aiKeySave',
  'aiKeyClear',
  'aiModel',
  'followPlayback',
  'dictNewName',
  'dictCreate',
  'dictImportTo',
  'dictImport',
  'costLimit',
  'costSave',
  'costFilter',
  'costsCsv',
  'costsClear',
  'misreadsOn',
  'misreadsCsv',
  'misreadsJson',
  'misreadsClear',
] as const satisfies readonly (keyof PageElements)[];

export type FeatureControl = (typeof featureControls)[number];

export interface PageSection {
  /** The feature controls this section wires. */
  readonly claims: readonly FeatureControl[];
  /** Installs the section's handlers and fills its seams; runs before the boot. */
  install(ctx: PageContext): void;
}

/** Installed in this order when the page starts. */
export const pageSections: readonly PageSection[] = [
  accountSection,
  readingViewSection,
  localSection,
  welcomeSection,
  settingsSection,
  costsSection,
  rangeSection,
  scriptSection,
  castSection,
  secondReaderSection,
  rubySection,
  saveSection,
  misreadsSection,
  synthesisSection,
  lineSaveSection,
  chapterSection,
  checkSection,
  docsSection,
  dictSection,
  proofreadSection,
  findingsSection,
];
