// What the settings sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { ReadingViewSeam } from '../check/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam } from '../ai/seams';
import type { SpeechSeam } from '../speech/seams';
import type { SettingsSeam } from './seams';

export interface SettingsContext extends PageContext {
  readonly seams: {
    view: ReadingViewSeam;
    account: AccountSeam;
    costs: CostsSeam;
    speech: SpeechSeam;
    settings: SettingsSeam;
  };
}
