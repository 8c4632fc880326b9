// What the speech sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { ReadingViewSeam, CheckSeam } from '../check/seams';
import type { AccountSeam } from '../account/seams';
import type { CostsSeam } from '../ai/seams';
import type { DocsSeam } from '../docs/seams';
import type { SpeechSeam } from './seams';

export interface SpeechContext extends PageContext {
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    account: AccountSeam;
    costs: CostsSeam;
    docs: DocsSeam;
    speech: SpeechSeam;
  };
}
