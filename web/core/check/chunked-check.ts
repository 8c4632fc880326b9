// A reading check of a whole manuscript: one service request per chunk, sent one after
// another, the answers merged into one result whose offsets are offsets of the whole text.
import type {
  AnalysisToken,
  CheckResult,
  ClaudeEstimate,
  EstimateResponse,
  NormalizeOptions,
  NormalizeClient,
  NormalizeResponse,
  ReadingDecision,
  ReadingFix,
  ReadingSite,
  Span,
  SpanOverride,
  ZelEstimate,
} from './check-types';
import { wholeClock, type SliceClock } from '../base/slices';
import { chunkEnds, crossesChunk, defaultChunkSize, firstEndAfter, isRangeInside, notRangeInside } from './split-text';

/** The most overrides the service takes in one request. */
export const maxOverrides = 100;
/** The chunk size is never halved below this. */
export const smallestChunkSize = 200;

export interface CheckRun {
  client: NormalizeClient;
  /** The options of every request; each chunk adds its own `overrides`. */
  options: Omit<NormalizeOptions, 'overrides'>;
  fixes?: readonly ReadingFix[];
  /** Called with the chunks answered so far (0 before the first request) and the chunk count. */
  progress?: (done: number, total: number) => void;
  /** Ends the slices of the final merge (none when not given). */
  clock?: SliceClock;
}

/** How a text is cut for one run: the chunks' end offsets and each chunk's overrides. */
interface ChunkPlan {
  size: number;
  ends: number[];
  overrides: SpanOverride[][];
}

class TooManyOverrides extends RangeError {}

function planAt(text: string, fixes: readonly ReadingFix[], size: number): ChunkPlan {
  const ends = chunkEnds(text, size);
  const overrides: SpanOverride[][] = ends.map(() => []);
  for (const fix of fixes) {
    const { begin, end } = fix;
    if (!isRangeInside(begin, end, text.length)) throw notRangeInside(begin, end, text.length);
    // The last chunk starting at or before `begin` is the one whose end lies beyond it.
    const k = firstEndAfter(ends, begin);
    const start = k === 0 ? 0 : ends[k - 1]!;
    if (end > ends[k]!) throw crossesChunk(begin, end);
    overrides[k]!.push({ surface: text.slice(begin, end), reading: fix.reading, scope: 'span', begin: begin - start, end: end - start });
  }
  overrides.forEach((list, index) => {
    if (list.length > maxOverrides) {
      throw new TooManyOverrides(`chunk ${index} has more than ${maxOverrides} overrides (${list.length})`);
    }
  });
  return { size, ends, overrides };
}

/** One override list per chunk of `splitByParagraph` (text, size). */
export function chunkOverrides(text: string, fixes: readonly ReadingFix[], size: number): SpanOverride[][] {
  return planAt(text, fixes, size).overrides;
}

/** Halves the size from 20000 (never below 200) while a chunk would carry more than 100 overrides. */
function fitPlan(text: string, fixes: readonly ReadingFix[]): ChunkPlan {
  let size = defaultChunkSize;
  for (;;) {
    try {
      return planAt(text, fixes, size);
    } catch (failure) {
      if (!(failure instanceof TooManyOverrides) || size === smallestChunkSize) throw failure;
      size = Math.max(smallestChunkSize, Math.floor(size / 2));
    }
  }
}

/** The chunk size a run over this text and these fixes uses. */
export function fitChunkSize(text: string, fixes: readonly ReadingFix[]): number {
  return fitPlan(text, fixes).size;
}

export function emptyCheckResult(): CheckResult {
  return { chunks: [], decisions: [], sites: [], tokens: [], degraded: false, warnings: [] };
}

/**
 * After a merge each record lives once, in the merged list with whole-text offsets; a chunk's
 * answer shows its share of the list at chunk offsets (tokens at their own indexes) when it
 * is read. So a manuscript's records (a token per one or two characters) are not held twice
 * for the result's lifetime.
 */
function showAtChunkOffsets<T extends Span>(holder: object, key: string, merged: T[], first: number, count: number, offset: number): void {
  Object.defineProperty(holder, key, {
    enumerable: true,
    configurable: true,
    get: () =>
      merged.slice(first, first + count).map((record) => {
        const local = { ...record, begin: record.begin - offset, end: record.end - offset };
        if ('index' in local && typeof local.index === 'number') local.index -= first;
        return local;
      }),
    set: (value: unknown) => Object.defineProperty(holder, key, { value, enumerable: true, configurable: true, writable: true }),
  });
}

/** The records of one kind in every chunk's answer, shifted in place as each answer arrives. */
class RecordRuns<T extends Span> {
  private readonly runs: { holder: object; key: string; records: T[]; offset: number }[] = [];
  private total = 0;

  add(holder: object, key: string, records: T[], offset: number): void {
    this.runs.push({ holder, key, records, offset });
    this.total += records.length;
  }

  get count(): number {
    return this.total;
  }

  /** One list of all records in chunk order, allocated once at its final size; copied in slices. */
  async join(clock: SliceClock): Promise<T[]> {
    if (this.runs.length === 1) {
      const only = this.runs[0]!;
      showAtChunkOffsets(only.holder, only.key, only.records, 0, only.records.length, only.offset);
      return only.records;
    }
    const merged = new Array<T>(this.total);
    let at = 0;
    for (const { holder, key, records, offset } of this.runs) {
      const first = at;
      for (let i = 0; i < records.length; i++) merged[at++] = records[i]!;
      showAtChunkOffsets(holder, key, merged, first, records.length, offset);
      if (clock.due()) await clock.pause();
    }
    return merged;
  }
}

/** Sends the chunks one after another and merges their answers; any failure ends the run with nothing kept. */
export async function normalizeText(text: string, run: CheckRun): Promise<CheckResult> {
  const plan = fitPlan(text, run.fixes ?? []);
  const result = emptyCheckResult();
  const decisions = new RecordRuns<ReadingDecision>();
  const sites = new RecordRuns<ReadingSite>();
  const tokens = new RecordRuns<AnalysisToken>();
  let offset = 0;
  run.progress?.(0, plan.ends.length);
  for (let index = 0; index < plan.ends.length; index++) {
    const end = plan.ends[index]!;
    const response = await run.client.normalize<NormalizeResponse>(text.slice(offset, end), {
      ...run.options,
      overrides: plan.overrides[index]!,
    });
    result.chunks.push({ offset, response });
    // One loop per record kind, so that each stays monomorphic on a long manuscript.
    if (Array.isArray(response.decisions)) {
      for (const decision of response.decisions) {
        decision.begin += offset;
        decision.end += offset;
      }
      decisions.add(response, 'decisions', response.decisions, offset);
    }
    if (Array.isArray(response.sites)) {
      for (const site of response.sites) {
        site.begin += offset;
        site.end += offset;
      }
      sites.add(response, 'sites', response.sites, offset);
    }
    if (Array.isArray(response.outputs?.tokens)) {
      let next = tokens.count;
      for (const token of response.outputs.tokens) {
        token.begin += offset;
        token.end += offset;
        token.index = next++;
      }
      tokens.add(response.outputs, 'tokens', response.outputs.tokens, offset);
    }
    if (response.meta?.degraded === true) result.degraded = true;
    for (const warning of response.meta?.warnings ?? []) result.warnings.push(`chunk ${index}: ${warning}`);
    offset = end;
    run.progress?.(index + 1, plan.ends.length);
  }
  const clock = run.clock ?? wholeClock;
  result.decisions = await decisions.join(clock);
  result.sites = await sites.join(clock);
  result.tokens = await tokens.join(clock);
  return result;
}

const sum = (a: number, b: number) => a + b;
/** Sums where an unknown side makes the sum unknown. */
const sumKnown = (a: number | null, b: number | null) => (a === null || b === null ? null : a + b);

function mergeZel(a: ZelEstimate | null | undefined, b: ZelEstimate | null | undefined): ZelEstimate | null {
  if (!a && !b) return null;
  return { sites: sum(a?.sites ?? 0, b?.sites ?? 0), calls: sum(a?.calls ?? 0, b?.calls ?? 0) };
}

function mergeClaude(a: ClaudeEstimate | null | undefined, b: ClaudeEstimate | null | undefined): ClaudeEstimate | null {
  if (!a) return b ?? null;
  if (!b) return a;
  return {
    model: a.model,
    sites_max: a.sites_max + b.sites_max,
    sites_expected: a.sites_expected + b.sites_expected,
    calls_max: a.calls_max + b.calls_max,
    output_tokens_expected: a.output_tokens_expected + b.output_tokens_expected,
    output_tokens_max: a.output_tokens_max + b.output_tokens_max,
    input_tokens_max: sumKnown(a.input_tokens_max, b.input_tokens_max),
    input_tokens_expected: sumKnown(a.input_tokens_expected, b.input_tokens_expected),
    cost_expected_usd: sumKnown(a.cost_expected_usd, b.cost_expected_usd),
    cost_max_usd: sumKnown(a.cost_max_usd, b.cost_max_usd),
    output_basis: a.output_basis === 'records' && b.output_basis === 'records' ? 'records' : 'default',
  };
}

/** Adds a later chunk's estimate to the estimate so far; only the known fields are kept. */
function mergeEstimate(a: EstimateResponse, b: EstimateResponse): EstimateResponse {
  const warnings = a.warnings;
  for (const warning of b.warnings) warnings.push(warning);
  const merged: EstimateResponse = {
    mode: a.mode,
    sites: a.sites + b.sites,
    without_ai: a.without_ai + b.without_ai,
    cached: a.cached + b.cached,
    zel: mergeZel(a.zel, b.zel),
    claude: mergeClaude(a.claude, b.claude),
    warnings,
  };
  const x = a.client_llm ?? undefined;
  const y = b.client_llm ?? undefined;
  if (x || y) {
    const requests = x?.requests ?? [];
    for (const request of y?.requests ?? []) requests.push(request);
    merged.client_llm = {
      sites_max: (x?.sites_max ?? 0) + (y?.sites_max ?? 0),
      sites_expected: (x?.sites_expected ?? 0) + (y?.sites_expected ?? 0),
      calls_max: (x?.calls_max ?? 0) + (y?.calls_max ?? 0),
      requests,
    };
  }
  return merged;
}

/** The estimate of a run over the same chunks as `normalizeText` with the same fixes. */
export async function estimateText(text: string, run: CheckRun): Promise<EstimateResponse> {
  if (text.length === 0) throw new RangeError('the script is empty');
  const plan = fitPlan(text, run.fixes ?? []);
  // An estimate asks for no outputs.
  const { outputs: _outputs, ...options } = run.options;
  let merged: EstimateResponse | null = null;
  let offset = 0;
  for (let index = 0; index < plan.ends.length; index++) {
    const end = plan.ends[index]!;
    const answer = await run.client.estimate<EstimateResponse>(text.slice(offset, end), {
      ...options,
      overrides: plan.overrides[index]!,
    });
    answer.warnings = (answer.warnings ?? []).map((warning) => `chunk ${index}: ${warning}`);
    merged = merged === null ? answer : mergeEstimate(merged, answer);
    offset = end;
  }
  return merged!;
}
