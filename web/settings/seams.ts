// What the settings section offers the rest of the page. Each seam is filled when its section is installed;
// the composition root wires it to the sections that use it.


export type SettingsPageName = 'basic' | 'dict' | 'cost' | 'log' | 'script';

export interface SettingsSeam {
  showSettings(page?: SettingsPageName): Promise<void>;
}
