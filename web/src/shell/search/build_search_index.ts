// The findable items of one business, built from what the data store listed: its records (by
// the module's columns and the common contact keys), its workflows and runs when the business
// has those tools, and its pages.
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace } from '../../data/types';
import { DEFAULT_CURRENCY, type CurrencyCode } from '../../money/currency';
import { format_money } from '../../money/money_format';
import { is_money_column, stored_amount } from '../records/money_cells';
import type { SearchEntry, SearchEntryKind, SearchField, SearchedKey, StoredFields } from './search_entry';
import { entry_search_text } from './search_text';

/** Keys searched in every record besides its module's columns, in this order. */
export const COMMON_SEARCH_KEYS: readonly string[] = [
  'customer',
  'contact',
  'contact_name',
  'customer_name',
  'related_to',
  'company',
  'email',
  'phone',
  'customer_email',
  'customer_phone',
  'service_address',
  'assigned_to',
  'crew',
  'notes',
  'description',
];

/**
 * Keys whose values are never indexed: passwords, secrets, tokens and credentials, and private,
 * recovery and API keys however they are joined (`api_key`, `apiKey`, `recovery-key`).
 */
export const NEVER_INDEXED_KEY = /password|secret|token|credential|(?:private|recovery|api).?key/i;

/** The pages of every business, before its modules. */
export const GLOBAL_SEARCH_PAGES: readonly (readonly [string, string])[] = [
  ['dashboard', 'Home dashboard'],
  ['businesses', 'Business setup and integrations'],
  ['reports', 'Reports and business performance'],
  ['settings', 'Settings and backups'],
];

export const WORKFLOWS_MODULE = 'workflows';
export const WORKFLOW_RUNS_MODULE = 'workflow-runs';

/** What an entry needs of its business. */
export type SearchedBusiness = Pick<Workspace, 'id' | 'name'>;

/** What an entry needs of its module. */
export type SearchedModule = Pick<ModuleDefinition, 'id' | 'label'>;

export type { SearchedKey };

function entry(
  business: SearchedBusiness,
  id: string,
  module_id: string,
  kind: SearchEntryKind,
  title: string,
  category: string,
  fields: readonly SearchField[] | StoredFields,
  // The values it is found by: a record's stored texts, else the fields shown.
  values: readonly string[] = is_stored(fields) ? [] : fields.map((field) => field.value),
): SearchEntry {
  return {
    workspaceId: business.id,
    workspaceName: business.name,
    id,
    moduleId: module_id,
    kind,
    title,
    category,
    fields,
    text: entry_search_text([title, category, business.name, id], values),
  };
}

function field_text(value: unknown): string | null {
  if (typeof value === 'string') return value.trim() === '' ? null : value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return null;
}

function record_data(data_json: string): Record<string, unknown> | null {
  try {
    const data: unknown = JSON.parse(data_json);
    return data !== null && typeof data === 'object' && !Array.isArray(data) ? (data as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// The labelled keys a module's records are searched by: its columns, then the common keys it
// does not have as columns, without the never-indexed ones. Whether a key holds money is
// decided here, once per module, not once per record.
export function searched_keys(module: ModuleDefinition): readonly SearchedKey[] {
  const columns = module.columns.map((column) => [column.key, column.label] as const);
  const column_keys = new Set(module.columns.map((column) => column.key));
  const common = COMMON_SEARCH_KEYS.filter((key) => !column_keys.has(key)).map(
    (key) => [key, key.replace(/_/g, ' ')] as const,
  );
  return [...columns, ...common]
    .filter(([key]) => !NEVER_INDEXED_KEY.test(key))
    .map(([key, label]) => ({ key, label, money: is_money_column(key) }));
}

/** A field's value as a result shows it: an amount (of a money key) as money in the business's currency. */
function shown_value(money: boolean, value: string, currency: CurrencyCode): string {
  if (!money) return value;
  const amount = stored_amount(value);
  return amount === null ? value : format_money(amount, currency);
}

/**
 * A record's searched values as stored, each after the position of its key in `keys`: the
 * value at each position as `value_at` answers it.
 */
function stored_values(keys: readonly SearchedKey[], value_at: (position: number) => unknown): (number | string)[] {
  const values: (number | string)[] = [];
  for (let position = 0; position < keys.length; position += 1) {
    const value = field_text(value_at(position));
    if (value !== null) values.push(position, value);
  }
  return values;
}

/** The fields a record shows, made from its stored values: amounts of money keys as money. */
function stored_fields({ keys, currency, values }: StoredFields): SearchField[] {
  const fields: SearchField[] = [];
  for (let i = 0; i < values.length; i += 2) {
    const { label, money } = keys[values[i] as number];
    fields.push({ label, value: shown_value(money, values[i + 1] as string, currency) });
  }
  return fields;
}

function is_stored(fields: readonly SearchField[] | StoredFields): fields is StoredFields {
  return !Array.isArray(fields);
}

/** The fields an entry shows. */
export function entry_fields(entry: SearchEntry): readonly SearchField[] {
  return is_stored(entry.fields) ? stored_fields(entry.fields) : entry.fields;
}

/**
 * The entry of a record of a module from its stored values (`stored_values` of the module's
 * `searched_keys`); amounts are shown in `stored.currency`, the record's business's, and still
 * found by the text stored. Titled by its first value as shown.
 */
function stored_record_entry(
  business: SearchedBusiness,
  module: SearchedModule,
  id: string,
  stored: StoredFields,
): SearchEntry {
  const { keys, currency, values } = stored;
  const texts: string[] = [];
  for (let i = 1; i < values.length; i += 2) texts.push(values[i] as string);
  const title =
    values.length > 0 ? shown_value(keys[values[0] as number].money, texts[0], currency) : `${module.label} record`;
  return entry(business, id, module.id, 'record', title, module.label, stored, texts);
}

/**
 * The entry of a record of a module (its data an object of fields), or null for data that is
 * not one. `keys` are the module's `searched_keys`; amounts are shown in `currency`, the
 * record's business's, and still found by the text stored.
 */
export function record_entry(
  business: SearchedBusiness,
  module: SearchedModule,
  keys: readonly SearchedKey[],
  id: string,
  data: Record<string, unknown> | null,
  currency: CurrencyCode = DEFAULT_CURRENCY,
): SearchEntry | null {
  if (!data) return null;
  const values = stored_values(keys, (position) => data[keys[position].key]);
  return stored_record_entry(business, module, id, { keys, currency, values });
}

/**
 * The entry of a record of a module from the values of its searched keys, in their order (a
 * page of values of `searched_keys`), or null for a record whose data is not an object.
 */
export function listed_record_entry(
  business: SearchedBusiness,
  module: SearchedModule,
  keys: readonly SearchedKey[],
  id: string,
  listed: readonly unknown[] | null,
  currency: CurrencyCode = DEFAULT_CURRENCY,
): SearchEntry | null {
  if (!listed) return null;
  const values = stored_values(keys, (position) => listed[position]);
  return stored_record_entry(business, module, id, { keys, currency, values });
}

function record_entries(business: Workspace, modules: readonly ModuleDefinition[], records: readonly ModuleRecord[]) {
  const by_module = new Map(modules.map((module) => [module.id, { module, keys: searched_keys(module) }]));
  const entries: SearchEntry[] = [];
  for (const record of records) {
    if (record.workspace_id !== business.id) continue;
    const known = by_module.get(record.module_id);
    if (!known) continue;
    const found = record_entry(business, known.module, known.keys, record.id, record_data(record.data_json));
    if (found) entries.push(found);
  }
  return entries;
}

/** The entries of a business's workflows. */
export function workflow_entries(business: SearchedBusiness, workflows: readonly Workflow[]): SearchEntry[] {
  return workflows
    .filter((workflow) => workflow.workspace_id === business.id)
    .map((workflow) =>
      entry(business, workflow.id, WORKFLOWS_MODULE, 'workflow', workflow.name, 'Workflows', [
        { label: 'Trigger module', value: workflow.trigger_module },
        { label: 'Status', value: Number(workflow.enabled) ? 'Enabled' : 'Disabled' },
      ]),
    );
}

/** The entries of a business's workflow runs, each named by its workflow. */
export function run_entries(
  business: SearchedBusiness,
  workflows: readonly Workflow[],
  runs: readonly WorkflowRun[],
): SearchEntry[] {
  const names = new Map(
    workflows
      .filter((workflow) => workflow.workspace_id === business.id)
      .map((workflow) => [workflow.id, workflow.name]),
  );
  return runs
    .filter((run) => run.workspace_id === business.id)
    .map((run) =>
      entry(business, run.id, WORKFLOW_RUNS_MODULE, 'run', `Workflow run · ${run.status}`, 'Workflow runs', [
        { label: 'Workflow', value: names.get(run.workflow_id) ?? run.workflow_id },
        { label: 'Started', value: run.started_at },
        { label: 'Source record', value: run.source_record_id },
        { label: 'Status', value: run.status },
      ]),
    );
}

/** The pages of a business: the four global pages, then each of its modules. */
export function page_entries(business: SearchedBusiness, modules: readonly SearchedModule[]): SearchEntry[] {
  const pages: (readonly [string, string])[] = [
    ...GLOBAL_SEARCH_PAGES,
    ...modules.map((module) => [module.id, module.label] as const),
  ];
  return pages.map(([page, title]) => entry(business, `page:${page}`, page, 'page', title, 'Pages', []));
}

/** Every findable item of one business. */
export function build_search_index(
  business: Workspace,
  modules: readonly ModuleDefinition[],
  records: readonly ModuleRecord[],
  workflows: readonly Workflow[],
  runs: readonly WorkflowRun[],
): SearchEntry[] {
  const has = (id: string) => modules.some((module) => module.id === id);
  return [
    ...record_entries(business, modules, records),
    ...(has(WORKFLOWS_MODULE) ? workflow_entries(business, workflows) : []),
    ...(has(WORKFLOW_RUNS_MODULE) ? run_entries(business, workflows, runs) : []),
    ...page_entries(business, modules),
  ];
}
