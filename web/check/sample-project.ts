// The built-in sample as the shell sees it: the shell reads only the project's text.

export interface SampleProject {
  project: { readonly text: string };
  kana: string;
}
