// What the speech sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { SpeechElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { CheckState } from '../check/state';
import type { DictState } from '../dict/state';
import type { SpeechState } from './state';
import type { ReadingViewSeam, CheckSeam } from '../check/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam } from '../ai/seams';
import type { DocsSeam } from '../docs/seams';
import type { SpeechSeam } from './seams';

export interface SpeechContext extends PageContext {
  readonly el: FrameElements & SpeechElements;
  readonly state: ReadonlyState<FrameState> & ReadonlyState<CheckState> & ReadonlyState<DictState> & SpeechState;
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    account: AccountSeam;
    costs: CostsSeam;
    docs: DocsSeam;
    speech: SpeechSeam;
  };
}
