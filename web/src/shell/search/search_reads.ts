// Building what the global search finds: for each business in scope, its records module by
// module a page at a time (the values of the fields searched alone; the read after a page, the
// module's next page or the next module's first, is asked for before the page is made into
// entries), its workflows and its runs, through the data store. Entries are made, sorted and
// merged into runs in slices of the page's time (one clock across the build's pieces, each cut
// every few entries) between the page's other work, and the index so far is handed out as it
// grows, so the first results show while the rest is read. A business's runs are kept until a
// write changes its data (or a fresh read is asked for), so opening the search again reads
// nothing; a read that fails is named and the rest still shows.
import { SERVICE_TOOLS_SETTING, modules_for_industry, service_tools_enabled } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import {
  data_revision,
  get_workspace_setting,
  list_workflow_runs,
  list_workflows,
  page_record_values,
  type RecordValuesPage,
} from '../../data/store';
import type { Workflow, WorkflowRun, Workspace } from '../../data/types';
import { each_in_steps, turns_unless, type Steps } from '../../data/work_in_turns';
import {
  CURRENCY_SETTING_KEY,
  DEFAULT_CURRENCY,
  normalize_currency_code,
  type CurrencyCode,
} from '../../money/currency';
import {
  WORKFLOWS_MODULE,
  WORKFLOW_RUNS_MODULE,
  listed_record_entry,
  page_entries,
  run_entries,
  searched_keys,
  workflow_entries,
} from './build_search_index';
import type { SearchEntry } from './search_entry';
import {
  SearchIndex,
  merged_entries_in_steps,
  sorted_entries,
  sorted_search_run_in_steps,
  type SearchRun,
} from './search_index';

/** Where the search reads from: the data store, or a stand-in in tests. */
export interface SearchSource {
  page_record_values(
    workspace_id: string,
    module_id: string,
    fields: readonly string[],
    after: string | null,
    limit: number,
  ): Promise<RecordValuesPage>;
  list_workflows(workspace_id: string): Promise<Workflow[]>;
  list_workflow_runs(workspace_id: string): Promise<WorkflowRun[]>;
  get_workspace_setting(workspace_id: string, key: string): Promise<string | null>;
  /** Changes whenever the business's data may have changed. */
  data_revision(workspace_id: string): string;
}

export const store_search_source: SearchSource = {
  page_record_values,
  list_workflows,
  list_workflow_runs,
  get_workspace_setting,
  data_revision,
};

/** Records read at a time. */
export const SEARCH_PAGE_SIZE = 2_000;
// Entries sorted at a time; sorted stretches merged into one run.
const SLICE_ENTRIES = 250;
const STRETCHES_PER_RUN = 8;
// How often a growing index is handed out at most (each one is ranked and drawn again).
const PROGRESS_EVERY_MS = 250;

export interface SearchBuildResult {
  index: SearchIndex;
  /** What could not be read: "<business name>: <module label>", "…: Workflows", "…: Workflow runs". */
  failures: string[];
}

export interface SearchBuild {
  /** The whole index and what failed, once every business is built. */
  done: Promise<SearchBuildResult>;
  /** Stops the build: nothing more is read or handed out, and nothing of it is kept. */
  cancel(): void;
}

interface Kept {
  revision: string;
  name: string;
  currency: CurrencyCode;
  modules: readonly ModuleDefinition[];
  runs: readonly SearchRun[];
}

const kept = new Map<string, Kept>();

/** Forgets every business's kept entries: the next opening reads everything again. */
export function forget_search_reads(): void {
  kept.clear();
}

async function business_modules(business: Workspace, source: SearchSource): Promise<readonly ModuleDefinition[]> {
  // A failed read of the switch counts as off, as it does for the shell's own module list.
  const flag = await source.get_workspace_setting(business.id, SERVICE_TOOLS_SETTING).then(
    (value) => service_tools_enabled(value),
    () => false,
  );
  return modules_for_industry(business.industry, flag);
}

// Amounts are shown in the business's currency; a failed read counts as US dollars, as it
// does for the business's own pages.
function business_currency(business: Workspace, source: SearchSource): Promise<CurrencyCode> {
  return source.get_workspace_setting(business.id, CURRENCY_SETTING_KEY).then(
    (value) => normalize_currency_code(value),
    () => DEFAULT_CURRENCY,
  );
}

class Cancelled extends Error {}

/**
 * Builds the index of these businesses, in their order. With `fresh`, everything is read
 * again; otherwise a business whose data has not changed since its last complete build is not
 * read again. `on_progress` receives the index so far as it grows (not more often than every
 * moment or so), before `done` settles with the whole of it.
 */
export function build_search(
  businesses: readonly Workspace[],
  options: { fresh?: boolean; source?: SearchSource; on_progress?: (index: SearchIndex) => void } = {},
): SearchBuild {
  const source = options.source ?? store_search_source;
  let cancelled = false;
  const runs: SearchRun[] = [];
  const failures: string[] = [];
  let index = new SearchIndex([]);
  let published_at = -Infinity;
  const check = () => {
    if (cancelled) throw new Cancelled();
  };
  const publish = (force = false) => {
    index = new SearchIndex([...runs], index);
    const now = performance.now();
    if (!force && now - published_at < PROGRESS_EVERY_MS) return;
    published_at = now;
    options.on_progress?.(index);
  };

  // The build's work is cut into slices of the page's time, one clock across its pieces; a
  // cancelled build stops at the page's next turn.
  const turns = turns_unless(() => cancelled);
  const in_turns = async <T>(steps: Steps<T>): Promise<T> => {
    const answer = await turns.finish(steps);
    if (answer === null) throw new Cancelled();
    return answer;
  };

  // Sorts entries a stretch at a time, merges the stretches into runs and adds them to the index.
  function* add_entries(entries: readonly SearchEntry[], into: SearchRun[]): Steps<void> {
    let stretches: SearchEntry[][] = [];
    for (let start = 0; start < entries.length; start += SLICE_ENTRIES) {
      stretches.push(sorted_entries(entries.slice(start, start + SLICE_ENTRIES)));
      yield;
      const last = start + SLICE_ENTRIES >= entries.length;
      if (stretches.length === STRETCHES_PER_RUN || last) {
        while (stretches.length > 1) {
          const pairs: SearchEntry[][] = [];
          for (let i = 0; i < stretches.length; i += 2) {
            pairs.push(
              i + 1 < stretches.length ? yield* merged_entries_in_steps(stretches[i], stretches[i + 1]) : stretches[i],
            );
          }
          stretches = pairs;
        }
        const run = yield* sorted_search_run_in_steps(stretches[0]);
        stretches = [];
        into.push(run);
        runs.push(run);
        publish(runs.length === 1);
        yield;
      }
    }
  }

  // Reads the business's records module by module; the read after a page is asked for before
  // the page is made into entries. A module that could not be read is left out whole.
  const read_records = async (
    business: Workspace,
    currency: CurrencyCode,
    modules: readonly ModuleDefinition[],
    business_runs: SearchRun[],
    failed: string[],
  ) => {
    const keys = modules.map(searched_keys);
    const read = (at: number, after: string | null) => {
      const fields = keys[at].map(({ key }) => key);
      const page = source.page_record_values(business.id, modules[at].id, fields, after, SEARCH_PAGE_SIZE);
      page.catch(() => undefined);
      return { at, page };
    };
    const first_of = (at: number) => (at < modules.length ? read(at, null) : null);
    let next = first_of(0);
    let pending: SearchEntry[] = [];
    let module_runs: SearchRun[] = [];
    while (next) {
      const { at, page: reading } = next;
      const module = modules[at];
      let page: RecordValuesPage;
      try {
        page = await reading;
      } catch {
        check();
        failed.push(`${business.name}: ${module.label}`);
        for (const run of module_runs) runs.splice(runs.indexOf(run), 1);
        pending = [];
        module_runs = [];
        publish(true);
        next = first_of(at + 1);
        continue;
      }
      check();
      next = page.next === null ? first_of(at + 1) : read(at, page.next);
      await in_turns(
        each_in_steps(page.rows, (row) => {
          const entry = listed_record_entry(business, module, keys[at], row.id, row.values, currency);
          if (entry) pending.push(entry);
        }),
      );
      if (pending.length >= SLICE_ENTRIES * STRETCHES_PER_RUN || page.next === null) {
        await in_turns(add_entries(pending, module_runs));
        pending = [];
      }
      if (page.next === null) {
        business_runs.push(...module_runs);
        module_runs = [];
      }
    }
  };

  const build_business = async (business: Workspace, fresh: boolean) => {
    const [modules, currency] = await Promise.all([
      business_modules(business, source),
      business_currency(business, source),
    ]);
    check();
    const revision = source.data_revision(business.id);
    const before = kept.get(business.id);
    if (
      !fresh &&
      before &&
      before.revision === revision &&
      before.name === business.name &&
      before.currency === currency &&
      before.modules === modules
    ) {
      runs.push(...before.runs);
      publish(true);
      return;
    }
    const has = (id: string) => modules.some((module) => module.id === id);
    const business_runs: SearchRun[] = [];
    const failed: string[] = [];
    await read_records(
      business,
      currency,
      modules.filter((module) => module.id !== WORKFLOWS_MODULE && module.id !== WORKFLOW_RUNS_MODULE),
      business_runs,
      failed,
    );
    const [workflows, workflow_runs] = await Promise.all([
      has(WORKFLOWS_MODULE) || has(WORKFLOW_RUNS_MODULE)
        ? source.list_workflows(business.id).then(
            (rows) => rows,
            () => null,
          )
        : Promise.resolve([]),
      has(WORKFLOW_RUNS_MODULE)
        ? source.list_workflow_runs(business.id).then(
            (rows) => rows,
            () => null,
          )
        : Promise.resolve([]),
    ]);
    check();
    if (workflows === null) failed.push(`${business.name}: Workflows`);
    if (workflow_runs === null) failed.push(`${business.name}: Workflow runs`);
    await in_turns(
      add_entries(
        [
          ...(has(WORKFLOWS_MODULE) ? workflow_entries(business, workflows ?? []) : []),
          ...(has(WORKFLOW_RUNS_MODULE) ? run_entries(business, workflows ?? [], workflow_runs ?? []) : []),
          ...page_entries(business, modules),
        ],
        business_runs,
      ),
    );
    failures.push(...failed);
    if (failed.length === 0)
      kept.set(business.id, { revision, name: business.name, currency, modules, runs: business_runs });
    else kept.delete(business.id);
  };

  const done = (async (): Promise<SearchBuildResult> => {
    for (const business of businesses) await build_business(business, options.fresh === true);
    index = new SearchIndex([...runs], index);
    return { index, failures };
  })();
  return {
    done,
    cancel: () => {
      cancelled = true;
    },
  };
}

/**
 * The entries of these businesses, in the order of their runs, and what could not be read: a
 * whole build, waited for.
 */
export async function read_search_entries(
  businesses: readonly Workspace[],
  options: { fresh?: boolean; source?: SearchSource } = {},
): Promise<{ entries: SearchEntry[]; failures: string[] }> {
  const { index, failures } = await build_search(businesses, options).done;
  return { entries: index.entries(), failures };
}
