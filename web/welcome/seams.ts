// What the welcome section offers the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.


export interface WelcomeSeam {
  showWelcome(focusEmail?: boolean): void;
}
