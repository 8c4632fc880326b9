// What the AI and cost sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { AiElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { CheckState } from '../check/state';
import type { DictState } from '../dict/state';
import type { AiState } from './state';
import type { DocsState } from '../docs/state';
import type { ReadingViewSeam, CheckSeam, LocalSeam } from '../check/seams';
import type { DictSeam, RecordsSeam } from '../dict/seams';
import type { CostsSeam, AiSeam } from './seams';

export interface AiContext extends PageContext {
  readonly el: FrameElements & AiElements;
  readonly state: ReadonlyState<FrameState> & ReadonlyState<CheckState> & ReadonlyState<DictState> & AiState & ReadonlyState<DocsState>;
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    local: LocalSeam;
    dict: DictSeam;
    records: RecordsSeam;
    costs: CostsSeam;
    ai: AiSeam;
  };
}
