// What the settings sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { SettingsElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { CheckState } from '../check/state';
import type { AiState } from '../ai/state';
import type { ReadingViewSeam } from '../check/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam } from '../ai/seams';
import type { SpeechSeam } from '../speech/seams';
import type { SettingsSeam } from './seams';

export interface SettingsContext extends PageContext {
  readonly el: FrameElements & SettingsElements;
  readonly state: ReadonlyState<FrameState> & ReadonlyState<CheckState> & ReadonlyState<AiState>;
  readonly seams: {
    view: ReadingViewSeam;
    account: AccountSeam;
    costs: CostsSeam;
    speech: SpeechSeam;
    settings: SettingsSeam;
  };
}
