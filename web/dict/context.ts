// What the dictionary sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { ReadingViewSeam, CheckSeam } from '../check/seams';
import type { DictSeam, RecordsSeam } from './seams';
import type { SpeechSeam } from '../speech/seams';
import type { SettingsSeam } from '../settings/seams';

export interface DictContext extends PageContext {
  readonly seams: {
    view: ReadingViewSeam;
    check: CheckSeam;
    dict: DictSeam;
    records: RecordsSeam;
    speech: SpeechSeam;
    settings: SettingsSeam;
  };
}
