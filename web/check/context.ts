// What the reading-check sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { CheckState } from './state';
import type { DictState } from '../dict/state';
import type { AiState } from '../ai/state';
import type { DocsState } from '../docs/state';
import type { SpeechState } from '../speech/state';
import type { ReadingViewSeam, CheckSeam, LocalSeam } from './seams';
import type { DictSeam, RecordsSeam } from '../dict/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam, AiSeam } from '../ai/seams';
import type { SpeechSeam } from '../speech/seams';
import type { WelcomeSeam } from '../welcome/seams';

export interface CheckContext extends PageContext {
  readonly state: ReadonlyState<FrameState> & CheckState & ReadonlyState<DictState> & ReadonlyState<AiState> & ReadonlyState<DocsState> & ReadonlyState<SpeechState>;
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    local: LocalSeam;
    dict: DictSeam;
    records: RecordsSeam;
    account: AccountSeam;
    costs: CostsSeam;
    ai: AiSeam;
    speech: SpeechSeam;
    welcome: WelcomeSeam;
  };
}
