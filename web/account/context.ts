// What the account sections are handed: the frame's context and the seams they use.
import type { PageContext } from '../shell/context';
import type { AccountSeam } from './seams';
import type { WelcomeSeam } from '../welcome/seams';

export interface AccountContext extends PageContext {
  readonly seams: {
    account: AccountSeam;
    welcome: WelcomeSeam;
  };
}
