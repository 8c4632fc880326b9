// What the frame knows of a section: the feature controls it wires and how it is installed.
// The frame knows no section by name; the composition root lists them (web/app/sections.ts).

/**
 * Toolbar, tab and settings controls whose handlers belong to the sections. A section claims
 * the ones it wires; the others stay disabled and say so in their tooltip, so that no control
 * looks usable while nothing answers it. The composition root, which holds every element,
 * checks that each is one.
 */
export const featureControls = [
  'open',
  'save',
  'saveTxt',
  'check',
  'proofread',
  'proofreadStop',
  'synth',
  'openSettings',
  'dictionary',
  'scriptOn',
  'tabEdit',
  'tabView',
  'settingsSample',
  'welcomeSample',
  'learnOn',
  'aiKey',
  'aiKeySave',
  'aiKeyClear',
  'aiModel',
  'followPlayback',
  'dictNewName',
  'dictCreate',
  'dictImportTo',
  'dictImport',
  'costLimit',
  'costSave',
  'costFilter',
  'costsCsv',
  'costsClear',
  'misreadsOn',
  'misreadsCsv',
  'misreadsJson',
  'misreadsClear',
] as const;

export type FeatureControl = (typeof featureControls)[number];

export interface PageSection<Context> {
  /** The feature controls this section wires. */
  readonly claims: readonly FeatureControl[];
  /** Installs the section's handlers and fills its seams; runs before the boot. */
  install(ctx: Context): void;
}

