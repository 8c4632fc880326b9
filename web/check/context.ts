// What the reading-check sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { ReadingViewSeam, CheckSeam, LocalSeam } from './seams';
import type { DictSeam, RecordsSeam } from '../dict/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam, AiSeam } from '../ai/seams';
import type { SpeechSeam } from '../speech/seams';
import type { WelcomeSeam } from '../welcome/seams';

export interface CheckContext extends PageContext {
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
