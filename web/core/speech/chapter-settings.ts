// The manuscript's chapter settings: whether headings are read, the chapter pauses, chapters written.

export interface ChapterDone {
  key: string;
  file: string;
  seconds: number;
}

export interface ChapterSettings {
  read_headings: boolean;
  gaps: { heading: number; end: number };
  done: ChapterDone[];
}

export const defaultChapterGaps: Readonly<ChapterSettings['gaps']> = { heading: 1.5, end: 2 };

export function defaultChapters(): ChapterSettings {
  return { read_headings: true, gaps: { ...defaultChapterGaps }, done: [] };
}

/**
 * The page's test of a chapter WAV name: 2 or 3 digits, "_", a title without slashes, ".wav"
 * (the native side also refuses controls and "..").
 */
export const chapterFilePattern = /^[0-9]{2,3}_[^/\\]+\.wav$/;
