// Reading what the global search finds: for each business in scope, its records module by
// module, its workflows and its runs, through the data store. A business's built entries are
// kept until a write changes its data (or a fresh read is asked for), so opening the search
// again reads nothing; a read that fails is named and the rest still shows.
import { SERVICE_TOOLS_SETTING, modules_for_industry, service_tools_enabled } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import {
  data_revision,
  get_workspace_setting,
  list_module_records,
  list_workflow_runs,
  list_workflows,
} from '../../data/store';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace } from '../../data/types';
import { WORKFLOWS_MODULE, WORKFLOW_RUNS_MODULE, build_search_index } from './build_search_index';
import type { SearchEntry } from './search_entry';

/** Where the search reads from: the data store, or a stand-in in tests. */
export interface SearchSource {
  list_module_records(workspace_id: string, module_id: string): Promise<ModuleRecord[]>;
  list_workflows(workspace_id: string): Promise<Workflow[]>;
  list_workflow_runs(workspace_id: string): Promise<WorkflowRun[]>;
  get_workspace_setting(workspace_id: string, key: string): Promise<string | null>;
  /** Changes whenever the business's data may have changed. */
  data_revision(workspace_id: string): string;
}

export const store_search_source: SearchSource = {
  list_module_records,
  list_workflows,
  list_workflow_runs,
  get_workspace_setting,
  data_revision,
};

export interface SearchReadResult {
  entries: SearchEntry[];
  /** What could not be read: "<business name>: <module label>", "…: Workflows", "…: Workflow runs". */
  failures: string[];
}

interface Kept {
  revision: string;
  name: string;
  modules: readonly ModuleDefinition[];
  entries: SearchEntry[];
}

const kept = new Map<string, Kept>();

// The last joined list, handed out again while it is made of the same kept lists, so that what
// was prepared for ranking it stays prepared.
let last_join: { parts: SearchEntry[][]; entries: SearchEntry[] } | null = null;

/** Forgets every business's kept entries: the next opening reads everything again. */
export function forget_search_reads(): void {
  kept.clear();
  last_join = null;
}

async function business_modules(business: Workspace, source: SearchSource): Promise<readonly ModuleDefinition[]> {
  // A failed read of the switch counts as off, as it does for the shell's own module list.
  const flag = await source.get_workspace_setting(business.id, SERVICE_TOOLS_SETTING).then(
    (value) => service_tools_enabled(value),
    () => false,
  );
  return modules_for_industry(business.industry, flag);
}

async function read_business(business: Workspace, source: SearchSource, fresh: boolean): Promise<SearchReadResult> {
  const modules = await business_modules(business, source);
  const revision = source.data_revision(business.id);
  const before = kept.get(business.id);
  if (!fresh && before && before.revision === revision && before.name === business.name && before.modules === modules) {
    return { entries: before.entries, failures: [] };
  }
  const has = (id: string) => modules.some((module) => module.id === id);
  const record_modules = modules.filter(
    (module) => module.id !== WORKFLOWS_MODULE && module.id !== WORKFLOW_RUNS_MODULE,
  );
  const [records, workflows, runs] = await Promise.all([
    Promise.allSettled(record_modules.map((module) => source.list_module_records(business.id, module.id))),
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
  const failures: string[] = [];
  const read_records: ModuleRecord[] = [];
  records.forEach((outcome, index) => {
    if (outcome.status === 'fulfilled') read_records.push(...outcome.value);
    else failures.push(`${business.name}: ${record_modules[index].label}`);
  });
  if (workflows === null) failures.push(`${business.name}: Workflows`);
  if (runs === null) failures.push(`${business.name}: Workflow runs`);
  const entries = build_search_index(business, modules, read_records, workflows ?? [], runs ?? []);
  if (failures.length === 0) kept.set(business.id, { revision, name: business.name, modules, entries });
  else kept.delete(business.id);
  return { entries, failures };
}

/**
 * The entries of these businesses, in their order, and what could not be read. With `fresh`,
 * everything is read again; otherwise a business whose data has not changed since its last
 * complete read is not read again.
 */
export async function read_search_entries(
  businesses: readonly Workspace[],
  options: { fresh?: boolean; source?: SearchSource } = {},
): Promise<SearchReadResult> {
  const source = options.source ?? store_search_source;
  const results = await Promise.all(
    businesses.map((business) => read_business(business, source, options.fresh === true)),
  );
  return { entries: joined(results.map((result) => result.entries)), failures: results.flatMap((r) => r.failures) };
}

function joined(parts: SearchEntry[][]): SearchEntry[] {
  if (last_join && last_join.parts.length === parts.length && last_join.parts.every((part, i) => part === parts[i])) {
    return last_join.entries;
  }
  const entries = parts.length === 1 ? parts[0] : parts.flat();
  last_join = { parts, entries };
  return entries;
}
