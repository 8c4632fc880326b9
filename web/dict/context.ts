// What the dictionary sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { DictElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { CheckState } from '../check/state';
import type { DictState } from './state';
import type { DocsState } from '../docs/state';
import type { ReadingViewSeam, CheckSeam } from '../check/seams';
import type { DictSeam, RecordsSeam } from './seams';
import type { SpeechSeam } from '../speech/seams';
import type { SettingsSeam } from '../settings/seams';

export interface DictContext extends PageContext {
  readonly el: FrameElements & DictElements;
  readonly state: ReadonlyState<FrameState> & ReadonlyState<CheckState> & DictState & ReadonlyState<DocsState>;
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    dict: DictSeam;
    records: RecordsSeam;
    speech: SpeechSeam;
    settings: SettingsSeam;
  };
}
