// Reading a project file from its bytes as they arrive: decoded as UTF-8 a piece at a time and
// built by JsonPieces, so a checked novel is never one giant string beside its record. The
// outcome is `readProject`'s for the same file: the same record, or the same refusal.
import { JsonPieces } from '../base/json-pieces';
import type { SliceClock } from '../base/slices';
import type { ProjectFile } from './project-file';
import { NotUtf8 } from './part-text';
import { checkItemTaken, checkListReaders, maxNesting, notJsonMessage, readProjectValue, tooDeepMessage } from './project-read';

/** Characters handed to the builder between two looks at the clock. */
const charsPerLook = 1 << 16;

type CheckList = keyof typeof checkListReaders;
const isCheckList = (key: string | undefined): key is CheckList => key !== undefined && Object.hasOwn(checkListReaders, key);

export class ProjectStream {
  // One byte-order mark at the start is dropped, as the reader of a whole text does.
  private readonly decoder = new TextDecoder('utf-8', { fatal: true });
  /** Check lists whose every element so far passed its reader. */
  private readonly taken = new Set<unknown>();
  private readonly refused = new WeakSet<object>();
  // The file, its check record, and the check's lists: as deep as the writer takes them apart.
  private readonly pieces = new JsonPieces({
    maxNesting,
    objectLevels: 1,
    listLevels: 2,
    onItems: (keys, list, items) => this.checkItems(keys, list, items),
  });

  /** The next bytes of the file. Throws NotUtf8 when they are not UTF-8. */
  async push(bytes: Uint8Array, clock: SliceClock): Promise<void> {
    await this.feed(this.decode(bytes, true), clock);
  }

  /**
   * The next text of the file, decoded elsewhere (parts decoded in workers): a reader is given
   * either bytes or text throughout, never both.
   */
  async pushText(text: string, clock: SliceClock): Promise<void> {
    await this.feed(text, clock);
  }

  /** The file's record; throws the reader's Error when the file is refused. */
  async end(clock: SliceClock): Promise<ProjectFile> {
    // Refused before the end was read, the file may stop inside a character: that is no fault.
    if (!this.settled) await this.feed(this.decode(new Uint8Array(0), false), clock);
    const outcome = this.pieces.end();
    if (outcome.kind === 'tooDeep') throw new Error(tooDeepMessage);
    if (outcome.kind === 'notJson') throw new Error(notJsonMessage);
    return readProjectValue(outcome.value, this.taken);
  }

  /** True once the file is refused whatever follows (nested too deep): the rest need not be read. */
  get settled(): boolean {
    return this.pieces.tooDeep;
  }

  private decode(bytes: Uint8Array, more: boolean): string {
    try {
      return this.decoder.decode(bytes, { stream: more });
    } catch {
      throw new NotUtf8();
    }
  }

  private async feed(text: string, clock: SliceClock): Promise<void> {
    for (let at = 0; at < text.length && !this.pieces.tooDeep; at += charsPerLook) {
      this.pieces.push(text, at, Math.min(text.length, at + charsPerLook));
      if (clock.due()) await clock.pause();
    }
  }

  /** The check's elements are checked as they come, so the end has only the rest to check. */
  private checkItems(keys: readonly string[], list: unknown[], items: readonly unknown[]): void {
    const [top, name] = keys;
    if (keys.length !== 2 || top !== 'checked' || !isCheckList(name) || this.refused.has(list)) return;
    const read = checkListReaders[name];
    for (const item of items) {
      if (!checkItemTaken(read, item)) {
        this.refused.add(list);
        this.taken.delete(list);
        return;
      }
    }
    this.taken.add(list);
  }
}
