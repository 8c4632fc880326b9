// The element lookup, and the frame's own elements: the toolbar controls that several sections
// read, the editor and reading view, the tabs, the message and status lines, the alert banner,
// the confirm dialog, and the settings dialog with its message line, which holds pages of
// several sections. Each section declares the elements it alone uses in its own
// elements.ts; the composition root looks up every spec at start.
// Keys are the ids in camel case; `proof`, `export` and `subtitle` are kept as
// `proofSection`, `exportDialog` and `subtitleDialog`. A few ids are left out on purpose: the
// sections that use them look them up inside their own dialog when they need them.

/** Key → [element id, tag name]. The tag is checked so that a markup slip fails at start. */
export type ElementSpec = Record<string, readonly [string, keyof HTMLElementTagNameMap]>;

/** The elements a spec names, typed by their tags. */
export type ElementsOf<Spec extends ElementSpec> = { readonly [K in keyof Spec]: HTMLElementTagNameMap[Spec[K][1]] };

export const frameElementSpec = {
  open: ['open', 'button'],
  save: ['save', 'button'],
  check: ['check', 'button'],
  proofread: ['proofread', 'button'],
  synth: ['synth', 'button'],
  dictionary: ['dictionary', 'select'],
  mode: ['mode', 'select'],
  autoDepth: ['auto-depth', 'select'],
  domain: ['domain', 'input'],
  speaker: ['speaker', 'select'],
  speed: ['speed', 'input'],
  alert: ['alert', 'div'],
  alertText: ['alert-text', 'p'],
  alertClose: ['alert-close', 'button'],
  tabEdit: ['tab-edit', 'button'],
  tabView: ['tab-view', 'button'],
  editor: ['editor', 'textarea'],
  view: ['view', 'div'],
  picked: ['picked', 'div'],
  progress: ['progress', 'span'],
  status: ['status', 'span'],
  message: ['message', 'span'],
  settings: ['settings', 'dialog'],
  settingsMessage: ['settings-message', 'p'],
  confirm: ['confirm', 'dialog'],
  confirmTitle: ['confirm-title', 'h2'],
  confirmText: ['confirm-text', 'p'],
  confirmCancel: ['confirm-cancel', 'button'],
  confirmAlt: ['confirm-alt', 'button'],
  confirmOk: ['confirm-ok', 'button'],
} as const satisfies ElementSpec;

export type FrameElements = ElementsOf<typeof frameElementSpec>;

/** The element with that id; fails with "missing #" and the id when the page has none. */
export function requireElement(doc: Document, id: string): HTMLElement {
  const element = doc.getElementById(id);
  if (!element) throw new Error(`missing #${id}`);
  return element;
}

/** Looks up every element the table names; fails on a missing id or an element of another tag. */
export function lookUpElements<Spec extends ElementSpec>(doc: Document, spec: Spec): ElementsOf<Spec> {
  const found: Record<string, HTMLElement> = {};
  for (const [key, [id, tag]] of Object.entries(spec)) {
    const element = requireElement(doc, id);
    if (element.localName !== tag) throw new Error(`#${id} is a <${element.localName}>, not a <${tag}>`);
    found[key] = element;
  }
  return found as unknown as ElementsOf<Spec>;
}
