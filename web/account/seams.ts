// What the account section offers the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.


/** The account section of the settings dialog. */
export interface AccountSeam {
  /** Writes the operator-key state line and resolves to whether a service token is stored. */
  showTokenState(): Promise<boolean>;
  /** False (after asking the user to sign in) when the mode needs a token and none is stored. */
  requireLogin(mode: string): Promise<boolean>;
  /** Refreshes the account section from the service; reports failures in its message line. */
  fetchAccount(): Promise<void>;
  /** Asks for a sign-in code; the dialog's own message line and button. */
  requestCode(email: string, message: HTMLElement, button: HTMLButtonElement): Promise<void>;
  /** Signs in with a code; resolves to true when signed in. */
  logIn(email: string, codeInput: HTMLInputElement, message: HTMLElement): Promise<boolean>;
}
