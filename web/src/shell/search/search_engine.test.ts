import { describe, expect, it } from 'vitest';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace } from '../../data/types';
import { NEVER_INDEXED_KEY, build_search_index, entry_fields, record_entry, searched_keys } from './build_search_index';
import { rank_search_entries } from './rank_search_entries';
import type { SearchEntry } from './search_entry';
import { normalize_search_text, phone_digits } from './search_text';

const business: Workspace = { id: 'ws_1', name: 'Northside Plumbing', industry: 'Plumber', created_at: '' };
const contacts: ModuleDefinition = {
  id: 'contacts',
  label: 'Customers',
  description: '',
  columns: [
    { key: 'name', label: 'Name', width: 200 },
    { key: 'phone', label: 'Phone', width: 150 },
    { key: 'email', label: 'Email', width: 200 },
  ],
};
const workflows_module: ModuleDefinition = { id: 'workflows', label: 'Workflows', description: '', columns: [] };
const runs_module: ModuleDefinition = { id: 'workflow-runs', label: 'Workflow Runs', description: '', columns: [] };

let next_id = 0;
function record(data: unknown, module_id = 'contacts', workspace_id = business.id): ModuleRecord {
  next_id += 1;
  return {
    id: `rec_${String(next_id).padStart(4, '0')}`,
    workspace_id,
    module_id,
    data_json: typeof data === 'string' ? data : JSON.stringify(data),
    created_at: '',
    updated_at: '',
  };
}

function workflow(id: string, name: string, enabled = 1, workspace_id = business.id): Workflow {
  return {
    id,
    workspace_id,
    name,
    trigger_module: 'leads',
    trigger_field: 'stage',
    trigger_value: 'Won',
    action_type: 'create_task',
    action_config_json: '{}',
    enabled,
    created_at: '',
    updated_at: '',
  };
}

function run(id: string, workflow_id: string): WorkflowRun {
  return {
    id,
    workflow_id,
    workspace_id: business.id,
    source_record_id: 'rec_source',
    idempotency_key: id,
    status: 'failed',
    attempts: 1,
    result_json: null,
    error: null,
    started_at: '2025-03-01T10:00:00.000Z',
    finished_at: null,
  };
}

function index_of(records: ModuleRecord[], modules: ModuleDefinition[] = [contacts]): SearchEntry[] {
  return build_search_index(business, modules, records, [], []);
}

function titles(entries: SearchEntry[]): string[] {
  return entries.map((entry) => entry.title);
}

describe('normalize_search_text', () => {
  it.each([
    ['Renée', 'renee'],
    ['ÅNGSTRÖM Çelik', 'angstrom celik'],
    ["O'Brien", 'o brien'],
    ['O’Brien', 'o brien'],
    ['(555) 010-2030', '555 010 2030'],
    ['  ada@example.com, ', 'ada@example com'],
    ['ﬁle №5', 'file no5'],
    ['---', ''],
  ])('%j reads %j', (text, normalised) => {
    expect(normalize_search_text(text)).toBe(normalised);
  });
});

describe('phone_digits', () => {
  // The rule a value is held to, written whole: digits, blanks, brackets, dots, dashes and plus
  // signs alone, and then its digits.
  const by_rule = (value: string) => (/^[\d\s+().-]+$/.test(value) ? value.replace(/\D/g, '') : '');

  it.each([
    ['', ''],
    ['5550102030', '5550102030'],
    ['(555) 010-2030', '5550102030'],
    ['+1 555.010.2030', '15550102030'],
    ['\t555\n010\v20\f30\r', '5550102030'],
    ['+', ''],
    ['---', ''],
    ['555/0102', ''],
    ['555:0102', ''],
    ['555,0102', ''],
    ['555*0102', ''],
    ['555#0102', ''],
    ['555_0102', ''],
    ['555 0102 x', ''],
    ['Customer 1234', ''],
    ['555\u00a0010', '555010'],
    ['555\u2028010', '555010'],
    ['555\u3000010', '555010'],
    ['\ufeff555', '555'],
    ['555\u2013010', ''],
    ['\u0663\u0664', ''],
    ['555\u00ad010', ''],
  ])('%j gives %j, as the whole rule does', (value, digits) => {
    expect(phone_digits(value)).toBe(digits);
    expect(phone_digits(value)).toBe(by_rule(value));
  });
});

describe('the money keys of a module', () => {
  // Each column's key, and whether it holds money: it does when it holds one of the money words.
  const KEYS: [string, boolean][] = [
    ['name', false],
    ['amount', true],
    ['Total_Due', true],
    ['unit_price', true],
    ['paid_at', true],
    ['overvalue', true],
    ['cost', true],
    ['budgets', true],
    ['balance', true],
    ['estimated_hours', true],
    ['estimate', true],
    ['amnt', false],
    ['prices', true],
    ['coast', false],
  ];
  const module: ModuleDefinition = {
    id: 'deals',
    label: 'Deals',
    description: '',
    columns: KEYS.map(([key]) => ({ key, label: key, width: 100 })),
  };

  it('marks each key once, as holding money or not', () => {
    const keys = searched_keys(module).map(({ key, money }) => [key, money]);
    expect(keys.slice(0, KEYS.length)).toEqual(KEYS);
    expect(keys.slice(KEYS.length).every(([, money]) => money === false)).toBe(true);
  });

  it('shows amounts of the money keys as money and every other value as stored', () => {
    const data = Object.fromEntries(KEYS.map(([key]) => [key, '1250.5']));
    const entry = record_entry(business, module, searched_keys(module), 'rec_1', { ...data, cost: 'about 200' });
    expect(entry && entry_fields(entry)).toEqual(
      KEYS.map(([key, money]) => ({
        label: key,
        value: key === 'cost' ? 'about 200' : money ? '$1,250.50' : '1250.5',
      })),
    );
  });
});

describe('the keys never indexed', () => {
  it.each([
    ['api_key', true],
    ['apiKey', true],
    ['API-KEY', true],
    ['recovery-key', true],
    ['recoveryKey', true],
    ['private_key', true],
    ['client_secret', true],
    ['access_token', true],
    ['Password', true],
    ['db_credentials', true],
    ['api__key', false],
    ['keyword', false],
    ['monkey', false],
    ['phone', false],
    ['notes', false],
  ])('%j is left out: %j', (key, left_out) => {
    expect(NEVER_INDEXED_KEY.test(key)).toBe(left_out);
  });

  it('titles a record whose only field is a secret after its module and never finds it by that text', () => {
    const entries = index_of([
      record({ api_key: 'sk_live_zebra' }),
      record({ name: 'Ada', access_token: 'tok_zebra' }),
    ]);
    const records = entries.filter((entry) => entry.kind === 'record');
    expect(titles(records)).toEqual(['Customers record', 'Ada']);
    expect(entry_fields(records[1])).toEqual([{ label: 'Name', value: 'Ada' }]);
    expect(rank_search_entries(entries, 'zebra')).toEqual([]);
    expect(rank_search_entries(entries, 'customers record').map((entry) => entry.title)).toEqual(['Customers record']);
  });
});

describe('build_search_index', () => {
  it('finds a phone number by its digits alone and a name by its accented or unaccented form', () => {
    const entries = index_of([record({ name: 'Renée O’Brien', phone: '(555) 010-2030' })]);
    for (const query of ['5550102030', '010-2030', 'RENEE', 'renée', "o'brien", 'renee 555']) {
      expect(titles(rank_search_entries(entries, query))).toEqual(['Renée O’Brien']);
    }
  });

  it('takes the columns in order, then the common keys, with their labels, and skips blank values', () => {
    const [entry] = index_of([
      record({
        email: 'ada@example.com',
        name: 'Ada',
        phone: '  ',
        service_address: '12 Elm St',
        assigned_to: 'Sam',
        visits: 3,
        vip: true,
        tags: ['x'],
      }),
    ]);
    expect(entry_fields(entry)).toEqual([
      { label: 'Name', value: 'Ada' },
      { label: 'Email', value: 'ada@example.com' },
      { label: 'service address', value: '12 Elm St' },
      { label: 'assigned to', value: 'Sam' },
    ]);
    expect(entry).toMatchObject({ kind: 'record', category: 'Customers', moduleId: 'contacts' });
  });

  it('skips records that are not a JSON object, of another business or of a module the business lacks', () => {
    const entries = index_of([
      record('{not json'),
      record('["a"]'),
      record('null'),
      record({ name: 'Elsewhere' }, 'contacts', 'ws_2'),
      record({ name: 'Orphan' }, 'retired-module'),
      record({ name: 'Kept' }),
    ]);
    expect(titles(entries.filter((entry) => entry.kind === 'record'))).toEqual(['Kept']);
  });

  it('adds workflows and runs only for a business with those tools', () => {
    const stored_workflows = [workflow('wf_1', 'Won lead follow-up'), workflow('wf_2', 'Paused rule', 0)];
    const stored_runs = [run('run_1', 'wf_1'), run('run_2', 'wf_gone')];
    const without = build_search_index(business, [contacts], [], stored_workflows, stored_runs);
    expect(without.filter((entry) => entry.kind === 'workflow' || entry.kind === 'run')).toEqual([]);

    const with_tools = build_search_index(
      business,
      [contacts, workflows_module, runs_module],
      [],
      stored_workflows,
      stored_runs,
    );
    const flows = with_tools.filter((entry) => entry.kind === 'workflow');
    expect(flows.map((entry) => [entry.title, entry.category, entry_fields(entry)])).toEqual([
      [
        'Won lead follow-up',
        'Workflows',
        [
          { label: 'Trigger module', value: 'leads' },
          { label: 'Status', value: 'Enabled' },
        ],
      ],
      [
        'Paused rule',
        'Workflows',
        [
          { label: 'Trigger module', value: 'leads' },
          { label: 'Status', value: 'Disabled' },
        ],
      ],
    ]);
    const runs = with_tools.filter((entry) => entry.kind === 'run');
    expect(runs.map((entry) => [entry.title, entry.moduleId, entry_fields(entry)[0].value])).toEqual([
      ['Workflow run · failed', 'workflow-runs', 'Won lead follow-up'],
      ['Workflow run · failed', 'workflow-runs', 'wf_gone'],
    ]);
  });

  it('lists the four pages of every business, then its modules as pages', () => {
    const modules = modules_for_industry('Plumber');
    const pages = build_search_index(business, modules, [], [], []).filter((entry) => entry.kind === 'page');
    expect(pages.slice(0, 5).map((entry) => [entry.id, entry.title])).toEqual([
      ['page:dashboard', 'Home dashboard'],
      ['page:businesses', 'Business setup and integrations'],
      ['page:reports', 'Reports and business performance'],
      ['page:settings', 'Settings and backups'],
      ['page:contacts', 'Customers'],
    ]);
    expect(pages).toHaveLength(4 + modules.length);
    expect(pages.every((entry) => entry.category === 'Pages' && entry_fields(entry).length === 0)).toBe(true);
  });
});

describe('rank_search_entries', () => {
  const entries = index_of(
    [
      record({ name: 'Invoice reminders' }),
      record({ name: 'Settings and backups' }),
      record({ name: 'Acme invoice' }),
      record({ name: 'Invoice' }),
    ],
    [contacts],
  );

  it.each([
    ['invoice', ['Invoice', 'Invoice reminders', 'Acme invoice']],
    ['INVOICE reminders', ['Invoice reminders']],
    // A page titled like a record comes after the record at the same score.
    ['settings & backups', ['Settings and backups', 'Settings and backups']],
    ['', []],
    ['  --  ', []],
  ])('%j gives %j', (query, expected) => {
    const ranked = rank_search_entries(entries, query);
    expect(titles(ranked)).toEqual(expected);
    if (query.startsWith('settings')) expect(ranked.map((entry) => entry.kind)).toEqual(['record', 'page']);
  });

  it('orders equal scores by title, then id, and keeps only the filtered module', () => {
    const more = index_of([record({ name: 'Zed roofing' }), record({ name: 'Abe roofing' })], [contacts]);
    expect(titles(rank_search_entries(more, 'roofing'))).toEqual(['Abe roofing', 'Zed roofing']);
    const all = [...entries, ...more];
    expect(rank_search_entries(all, 'roofing', 'dashboard')).toEqual([]);
    expect(titles(rank_search_entries(more, 'home dashboard', 'dashboard'))).toEqual(['Home dashboard']);
    expect(rank_search_entries(all, 'roofing', 'contacts')).toHaveLength(2);
  });

  it('gives at most the limit, best scores first however many match', () => {
    const many = index_of(
      Array.from({ length: 61 }, (_, i) => record({ name: `Pat ${String(i).padStart(2, '0')}` })),
      [contacts],
    );
    expect(rank_search_entries(many, 'pat')).toHaveLength(60);
    expect(rank_search_entries(many, 'pat', '', 61)).toHaveLength(61);
    expect(titles(rank_search_entries(many, 'pat 60', '', 1))).toEqual(['Pat 60']);
  });
});
