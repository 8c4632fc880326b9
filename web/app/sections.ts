// The sections of the other subsystems. Each one wires its own controls and fills its seams on
// the context; a feature control that no section claims stays disabled.
import type { PageSection } from '../shell/section';
import type { AppContext } from './seams';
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

/** Installed in this order when the page starts. */
export const pageSections: readonly PageSection<AppContext>[] = [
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
