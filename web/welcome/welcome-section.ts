// Installs the welcome dialog of a first start without a token and fills the welcome seam.
import type { PageContext } from '../shell/context';
import type { PageSection } from '../app/sections';
import { createWelcome } from './welcome';
import { loadSample } from '../core/check/sample-project';

export const welcomeSection: PageSection = {
  claims: ['welcomeSample', 'settingsSample'],
  install(ctx: PageContext) {
    const { seams } = ctx;
    const welcome = createWelcome({
      bridge: ctx.bridge,
      els: ctx.el,
      store: ctx.store,
      speakers: () => ctx.voicevoxClient.speakers(),
      probeStatus: ctx.probeStatus,
      showMessage: ctx.showMessage,
      requestCode: (email, message, button) => seams.account.requestCode(email, message, button),
      logIn: (email, code, message) => seams.account.logIn(email, code, message),
      sample: {
        loadSample,
        applyProject: (project) => void seams.docs.applyProject(project),
        afterOpen: (name) => seams.docs.afterOpen(name),
        setOpenedSample: (sample) => {
          ctx.slots.openedSample = sample;
        },
      },
    });
    welcome.wire();
    seams.welcome = { showWelcome: welcome.showWelcome };
  },
};
