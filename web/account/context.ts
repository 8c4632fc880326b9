// What the account sections are handed: the frame's context, the state they own
// and read, and the seams they use.
import type { PageContext } from '../shell/context';
import type { FrameElements } from '../shell/elements';
import type { AccountElements } from './elements';
import type { FrameState, ReadonlyState } from '../shell/page-state';
import type { AccountSeam } from './seams';
import type { WelcomeSeam } from '../welcome/seams';

export interface AccountContext extends PageContext {
  readonly el: FrameElements & AccountElements;
  readonly state: ReadonlyState<FrameState>;
  readonly seams: {
    account: AccountSeam;
    welcome: WelcomeSeam;
  };
}
