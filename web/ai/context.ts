// What the AI and cost sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { ReadingViewSeam, CheckSeam, LocalSeam } from '../check/seams';
import type { DictSeam, RecordsSeam } from '../dict/seams';
import type { CostsSeam, AiSeam } from './seams';

export interface AiContext extends PageContext {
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
