// A JSON value built from its text as the text arrives in pieces, never one string of the whole.
// The outer objects are taken apart here; the lists inside them are parsed by JSON.parse an
// element at a time, and any other value is parsed whole. What JSON.parse accepts is accepted
// and what it refuses is refused: the text is cut only between values, each cut-out value goes
// through JSON.parse, and the glue around them (braces, keys, colons, commas, JSON white space)
// is checked here. Nesting is counted the loose way of a scan that only knows strings and
// brackets, over the whole text, as before any parse.

/** What the whole text turned out to be. */
export type JsonPiecesOutcome = { kind: 'value'; value: unknown } | { kind: 'tooDeep' } | { kind: 'notJson' };

export interface JsonPiecesOptions {
  /** Arrays and objects nesting this deep refuse the text (strings skipped, brackets not matched). */
  maxNesting: number;
  /** Objects at most this deep are taken apart key by key (0: the outermost value). */
  objectLevels: number;
  /** Lists at most this deep are parsed an element at a time. */
  listLevels: number;
  /** A list's elements as they are parsed, a run of them at a time, with the keys that lead to the list. */
  onItems?(keys: readonly string[], list: unknown[], items: readonly unknown[]): void;
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const COMMA = 0x2c;
const COLON = 0x3a;

const isJsonSpace = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
const jsonSpaceOnly = /^[ \n\r\t]*$/;

/**
 * Elements handed to `onItems` at a time. Each element is parsed from its own slice of the piece,
 * which neither engine copies; joining elements into one string to parse them together made the
 * engines copy every character again and took two to three times as long as the parse.
 */
const itemsPerRun = 256;

/** Where the glue stands: what may come next. */
const enum Expect {
  value, // a value (after a colon, or the whole text)
  keyOrClose, // after "{"
  key, // after "," in an object
  colon, // after a key
  nextOrClose, // after a member's value
  end, // after the whole value: white space only
}

interface ObjectFrame {
  kind: 'object';
  value: Record<string, unknown>;
  keys: readonly string[];
  key: string;
}

interface ListFrame {
  kind: 'list';
  value: unknown[];
  keys: readonly string[];
  /** An element was parsed at a comma: the list cannot end before another element. */
  afterComma: boolean;
  /** Elements parsed and not yet handed to `onItems`. */
  run: unknown[];
}

type Frame = ObjectFrame | ListFrame;

/** What is being gathered: nothing (glue), a key, one value, or the elements of a list. */
const enum Gather {
  none,
  key,
  value,
  list,
  loose, // the text is no longer JSON: only the nesting is still counted
}

export class JsonPieces {
  private depth = 0;
  private inString = false;
  private escaped = false;
  private deep = false;
  private broken = false;
  private expect = Expect.value;
  private readonly frames: Frame[] = [];
  private gather = Gather.none;
  /** The nesting the gathered value or list stands in; a comma or closer there ends it. */
  private gatherDepth = 0;
  private gathered: string[] = [];
  private result: unknown;

  constructor(private readonly options: JsonPiecesOptions) {}

  /** True once the nesting went too deep: nothing later can change the outcome. */
  get tooDeep(): boolean {
    return this.deep;
  }

  /** The next piece of the text: `text` from `start` to `end`. */
  push(text: string, start = 0, end = text.length): void {
    let i = start;
    const n = end;
    let from = start; // where the gathering in this piece began
    while (i < n && !this.deep) {
      if (this.gather === Gather.value || this.gather === Gather.list || this.gather === Gather.loose) {
        // The hot loop: every character of the values, counted for nesting and strings only.
        const stop = this.scan(text, i, n);
        if (stop < 0) break; // the rest of the piece is gathered below
        i = stop;
        if (this.deep) break;
        if (this.gather === Gather.loose) continue;
        const c = text.charCodeAt(i);
        if (this.gather === Gather.value) {
          // The value ends at the comma or closer after it, which the glue then takes.
          this.endValue(this.take(text, from, i));
          continue;
        }
        if (c === COMMA) {
          // A comma after one of a list's elements.
          this.parseItem(this.take(text, from, i), true);
          from = i + 1;
          i++;
          continue;
        }
        // The list's closer (a mismatched one is counted again by the loose scan).
        if (this.closeList(this.take(text, from, i), c)) i++;
        continue;
      }
      if (this.gather === Gather.key) {
        const stop = this.scanKey(text, i, n);
        if (stop < 0) break;
        const raw = this.take(text, from, stop + 1);
        i = stop + 1;
        try {
          (this.frames[this.frames.length - 1] as ObjectFrame).key = JSON.parse(raw) as string;
          this.expect = Expect.colon;
          this.gather = Gather.none;
        } catch {
          this.lose();
        }
        continue;
      }
      // Glue between values.
      const c = text.charCodeAt(i);
      if (isJsonSpace(c)) {
        i++;
        continue;
      }
      const started = this.glue(c);
      if (started === 'gather') {
        from = i; // the value's first character is part of it, and is scanned again
        continue;
      }
      if (started === 'key') from = i;
      if (started === 'list') from = i + 1;
      i++;
    }
    if (this.gather === Gather.key || this.gather === Gather.value || this.gather === Gather.list) {
      if (n > from) {
        this.gathered.push(text.slice(from, n));
      }
    }
  }

  /** The end of the text: the value, or why the text is refused. */
  end(): JsonPiecesOutcome {
    if (this.deep) return { kind: 'tooDeep' };
    if (this.gather === Gather.value && this.frames.length === 0) this.endValue(this.take('', 0, 0));
    if (this.broken || this.expect !== Expect.end || this.gather !== Gather.none) return { kind: 'notJson' };
    return { kind: 'value', value: this.result };
  }

  /**
   * Counts nesting and strings from `i` on; answers where a comma or closer ends the gathered
   * value or list (at `gatherDepth`), or −1 at the end of the piece.
   */
  private scan(text: string, i: number, n: number): number {
    const max = this.options.maxNesting;
    const loose = this.gather === Gather.loose;
    const at = this.gatherDepth;
    let depth = this.depth;
    let inString = this.inString;
    let escaped = this.escaped;
    for (; i < n; i++) {
      const c = text.charCodeAt(i);
      if (inString) {
        if (escaped) escaped = false;
        else if (c === BACKSLASH) escaped = true;
        else if (c === QUOTE) inString = false;
        continue;
      }
      if (c === QUOTE) inString = true;
      else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
        if (++depth >= max) {
          this.deep = true;
          break;
        }
      } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
        if (!loose && depth === at) break;
        if (depth > 0) depth--;
      } else if (c === COMMA && !loose && depth === at) break;
    }
    this.depth = depth;
    this.inString = inString;
    this.escaped = escaped;
    return i < n ? i : -1;
  }

  /** Finds the closing quote of a key from `i` on, or −1 at the end of the piece. */
  private scanKey(text: string, i: number, n: number): number {
    for (; i < n; i++) {
      const c = text.charCodeAt(i);
      if (this.escaped) this.escaped = false;
      else if (c === BACKSLASH) this.escaped = true;
      else if (c === QUOTE) {
        this.inString = false;
        return i;
      }
    }
    return -1;
  }

  /** The gathered text with `text` from `from` to `to` after it; the gathering starts empty again. */
  private take(text: string, from: number, to: number): string {
    // Most values stand in one piece: their slice is parsed as it is, uncopied.
    if (this.gathered.length === 0) return text.slice(from, to);
    // Joined with +, which the parse then flattens once (join('') copies slices far more slowly).
    let raw = '';
    for (const piece of this.gathered) raw += piece;
    raw += text.slice(from, to);
    this.gathered = [];
    return raw;
  }

  /** One character of glue; says when it starts a key or a value to gather. */
  private glue(c: number): 'key' | 'list' | 'gather' | null {
    const frame = this.frames[this.frames.length - 1];
    switch (this.expect) {
      case Expect.value:
        return this.startValue(c);
      case Expect.keyOrClose:
        if (c === CLOSE_BRACE) {
          this.closeObject(c);
          return null;
        }
        return this.startKey(c);
      case Expect.key:
        return this.startKey(c);
      case Expect.colon:
        if (c === COLON) this.expect = Expect.value;
        else this.lose();
        return this.gather === Gather.loose ? 'gather' : null;
      case Expect.nextOrClose:
        if (c === COMMA && frame?.kind === 'object') this.expect = Expect.key;
        else if (c === CLOSE_BRACE && frame?.kind === 'object') this.closeObject(c);
        else this.lose();
        return this.gather === Gather.loose ? 'gather' : null;
      case Expect.end:
        this.lose();
        return 'gather';
    }
  }

  private startKey(c: number): 'key' | 'gather' {
    if (c !== QUOTE) {
      this.lose();
      return 'gather';
    }
    this.gather = Gather.key;
    this.inString = true;
    return 'key';
  }

  /** The first character of a value: an object or list to take apart, or a value to gather. */
  private startValue(c: number): 'list' | 'gather' | null {
    const level = this.frames.length;
    const keys = this.keysHere();
    if (c === OPEN_BRACE && level <= this.options.objectLevels) {
      if (!this.nest()) return null;
      this.frames.push({ kind: 'object', value: {}, keys, key: '' });
      this.expect = Expect.keyOrClose;
      return null;
    }
    if (c === OPEN_BRACKET && level <= this.options.listLevels) {
      if (!this.nest()) return null;
      this.frames.push({ kind: 'list', value: [], keys, afterComma: false, run: [] });
      this.gather = Gather.list;
      this.gatherDepth = this.depth;
      return 'list';
    }
    this.gather = Gather.value;
    // The outermost value runs to the end of the text; any other to the comma or closer after it.
    this.gatherDepth = level === 0 ? -1 : this.depth;
    return 'gather';
  }

  /** The keys from the outermost object to the value about to start. */
  private keysHere(): readonly string[] {
    const frame = this.frames[this.frames.length - 1];
    if (frame === undefined) return [];
    return frame.kind === 'object' ? [...frame.keys, frame.key] : frame.keys;
  }

  /** One level deeper for an opened object or list; false when that is too deep. */
  private nest(): boolean {
    if (++this.depth >= this.options.maxNesting) this.deep = true;
    return !this.deep;
  }

  /** A gathered value ends: parsed and put in its place. */
  private endValue(raw: string): void {
    this.gather = Gather.none;
    let value: unknown;
    try {
      value = JSON.parse(raw);
    } catch {
      this.lose();
      return;
    }
    this.place(value);
  }

  /** One of a list's elements, ending at a comma or at the list's end. */
  private parseItem(raw: string, atComma: boolean): void {
    const frame = this.frames[this.frames.length - 1] as ListFrame;
    let item: unknown;
    try {
      // An element left out (nothing or only white space before a comma) is refused here too.
      item = JSON.parse(raw);
    } catch {
      this.lose();
      return;
    }
    frame.value.push(item);
    frame.afterComma = atComma;
    frame.run.push(item);
    if (frame.run.length >= itemsPerRun) this.handOver(frame);
  }

  /** The elements parsed since the last run go to `onItems`. */
  private handOver(frame: ListFrame): void {
    const items = frame.run;
    frame.run = [];
    if (items.length > 0) this.options.onItems?.(frame.keys, frame.value, items);
  }

  /** The list ends at `closer` after its last element; false when the text is not JSON after all. */
  private closeList(raw: string, closer: number): boolean {
    const frame = this.frames[this.frames.length - 1] as ListFrame;
    if (closer !== CLOSE_BRACKET) {
      this.lose();
      return false;
    }
    // Only white space before the closer: an empty list, or a comma with no element after it.
    if (!jsonSpaceOnly.test(raw)) this.parseItem(raw, false);
    else if (frame.afterComma) this.lose();
    if (this.broken) return false;
    this.handOver(frame);
    this.gather = Gather.none;
    this.depth--;
    this.frames.pop();
    this.place(frame.value);
    return true;
  }

  /** An object ends at `closer`. */
  private closeObject(closer: number): void {
    const frame = this.frames[this.frames.length - 1];
    if (closer !== CLOSE_BRACE || frame?.kind !== 'object') {
      this.lose();
      return;
    }
    this.depth--;
    this.frames.pop();
    this.place(frame.value);
  }

  /** A finished value goes to its object, or is the whole. */
  private place(value: unknown): void {
    const frame = this.frames[this.frames.length - 1];
    if (frame === undefined) {
      this.result = value;
      this.expect = Expect.end;
      return;
    }
    // As JSON.parse makes it: an own key whatever its name ("__proto__" too); the last one wins.
    Object.defineProperty(frame.value, (frame as ObjectFrame).key, { value, writable: true, enumerable: true, configurable: true });
    this.expect = Expect.nextOrClose;
  }

  /** The text is not JSON: from here only the nesting is counted. */
  private lose(): void {
    this.broken = true;
    this.gather = Gather.loose;
    this.gathered = [];
    this.frames.length = 0;
  }
}
