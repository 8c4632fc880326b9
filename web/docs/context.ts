// What the document sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { DocsElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { CheckState } from '../check/state';
import type { DictState } from '../dict/state';
import type { AiState } from '../ai/state';
import type { DocsState } from './state';
import type { AiSeam } from '../ai/seams';
import type { SpeechState } from '../speech/state';
import type { ReadingViewSeam, CheckSeam } from '../check/seams';
import type { RecordsSeam } from '../dict/seams';
import type { RubyPasteSeam, DocsSeam } from './seams';
import type { SpeechSeam } from '../speech/seams';

export interface DocsContext extends PageContext {
  readonly el: FrameElements & DocsElements;
  readonly state: ReadonlyState<FrameState> & ReadonlyState<CheckState> & ReadonlyState<DictState> & ReadonlyState<AiState> & DocsState & ReadonlyState<SpeechState>;
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    records: RecordsSeam;
    ruby: RubyPasteSeam;
    docs: DocsSeam;
    ai: AiSeam;
    speech: SpeechSeam;
  };
}
