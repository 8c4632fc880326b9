// Chooses the bridge table and starts the page once.
import { chooseBridge } from './shell/bridge';
import { startPage } from './app/start-page';

// A boot that stops at a failed read shows nothing to the user; the reason goes to the console
// rather than surfacing as an unhandled rejection.
startPage(document, chooseBridge(window)).catch((failure: unknown) => {
  console.error('the boot stopped:', failure);
});
