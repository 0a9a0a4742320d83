import { beforeEach, describe, expect, it } from 'vitest';
import { modules_for_industry } from '../../data/catalogue';
import type { ModuleRecord, Workflow, Workspace } from '../../data/types';
import { entry_fields } from './build_search_index';
import { build_search, forget_search_reads, read_search_entries, type SearchSource } from './search_reads';

const plumbing: Workspace = { id: 'ws_p', name: 'Northside Plumbing', industry: 'Plumber', created_at: '' };
const boutique: Workspace = { id: 'ws_b', name: 'Corner Boutique', industry: 'Boutique', created_at: '' };

function contact(workspace: Workspace, id: string, name: string): ModuleRecord {
  return {
    id,
    workspace_id: workspace.id,
    module_id: 'contacts',
    data_json: JSON.stringify({ name }),
    created_at: '',
    updated_at: '',
  };
}

// A data store stand-in: records by business and module, reads counted, failures on demand.
function stand_in() {
  const records = new Map<string, ModuleRecord[]>();
  const workflows = new Map<string, Workflow[]>();
  const failing = new Set<string>();
  const revisions = new Map<string, number>();
  const reads: string[] = [];
  const settings = new Map<string, string>();
  const source: SearchSource = {
    // One record a page, in the order of ids, so that a module of several records takes pages.
    async page_record_values(workspace_id, module_id, fields, after) {
      reads.push(`${workspace_id}/${module_id}`);
      if (failing.has(module_id)) throw new Error('disk I/O error');
      const rows = (records.get(`${workspace_id}/${module_id}`) ?? [])
        .filter((record) => after === null || record.id > after)
        .sort((a, b) => (a.id < b.id ? -1 : 1));
      const page = rows.slice(0, 1).map((record) => {
        const data = JSON.parse(record.data_json) as Record<string, string>;
        return { id: record.id, values: fields.map((field) => data[field] ?? null) };
      });
      return { rows: page, next: rows.length > 1 ? page[0].id : null };
    },
    async list_workflows(workspace_id) {
      reads.push(`${workspace_id}/workflows`);
      if (failing.has('workflows')) throw new Error('disk I/O error');
      return workflows.get(workspace_id) ?? [];
    },
    async list_workflow_runs(workspace_id) {
      reads.push(`${workspace_id}/workflow-runs`);
      if (failing.has('workflow-runs')) throw new Error('disk I/O error');
      return [];
    },
    async get_workspace_setting(workspace_id, key) {
      return settings.get(`${workspace_id}/${key}`) ?? null;
    },
    data_revision: (workspace_id) => String(revisions.get(workspace_id) ?? 0),
  };
  return {
    source,
    reads,
    failing,
    settings,
    add(record: ModuleRecord) {
      const key = `${record.workspace_id}/${record.module_id}`;
      records.set(key, [...(records.get(key) ?? []), record]);
      revisions.set(record.workspace_id, (revisions.get(record.workspace_id) ?? 0) + 1);
    },
    add_workflow(workspace: Workspace, name: string) {
      workflows.set(workspace.id, [
        ...(workflows.get(workspace.id) ?? []),
        {
          id: `wf_${name}`,
          workspace_id: workspace.id,
          name,
          trigger_module: 'leads',
          trigger_field: 'stage',
          trigger_value: 'Won',
          action_type: 'create_task',
          action_config_json: '{}',
          enabled: 1,
          created_at: '',
          updated_at: '',
        },
      ]);
    },
  };
}

function record_titles(entries: { kind: string; title: string }[]): string[] {
  return entries.filter((entry) => entry.kind !== 'page').map((entry) => entry.title);
}

beforeEach(() => forget_search_reads());

describe('read_search_entries', () => {
  it('reads each module of each business once, and its workflows and runs', async () => {
    const store = stand_in();
    store.add(contact(plumbing, 'rec_1', 'Ada'));
    store.add(contact(boutique, 'rec_2', 'Grace'));
    store.add_workflow(plumbing, 'Won follow-up');
    const { entries, failures } = await read_search_entries([plumbing, boutique], { source: store.source });
    expect(failures).toEqual([]);
    expect(record_titles(entries)).toEqual(['Ada', 'Won follow-up', 'Grace']);
    const plumbing_modules = modules_for_industry('Plumber').filter(
      (module) => module.id !== 'workflows' && module.id !== 'workflow-runs',
    );
    expect(store.reads.filter((read) => read.startsWith('ws_p/')).sort()).toEqual(
      [...plumbing_modules.map((module) => `ws_p/${module.id}`), 'ws_p/workflows', 'ws_p/workflow-runs'].sort(),
    );
  });

  it('names each read that failed and still builds the rest', async () => {
    const store = stand_in();
    store.add(contact(plumbing, 'rec_1', 'Ada'));
    store.failing.add('invoices');
    store.failing.add('workflow-runs');
    const { entries, failures } = await read_search_entries([plumbing], { source: store.source });
    expect(failures).toEqual(['Northside Plumbing: Invoices', 'Northside Plumbing: Workflow runs']);
    expect(record_titles(entries)).toEqual(['Ada']);
    // What failed is read again next time, once it works.
    store.failing.clear();
    store.reads.length = 0;
    expect((await read_search_entries([plumbing], { source: store.source })).failures).toEqual([]);
    expect(store.reads).toContain('ws_p/invoices');
  });

  it('keeps a business until its data changes, and reads everything again when asked to', async () => {
    const store = stand_in();
    store.add(contact(plumbing, 'rec_1', 'Ada'));
    store.add(contact(boutique, 'rec_2', 'Grace'));
    const first = await read_search_entries([plumbing, boutique], { source: store.source });
    store.reads.length = 0;
    const again = await read_search_entries([plumbing, boutique], { source: store.source });
    expect(store.reads).toEqual([]);
    // The same entries, sorted once: the kept ones themselves.
    expect(again.entries).toEqual(first.entries);
    again.entries.forEach((entry, i) => expect(entry).toBe(first.entries[i]));

    store.add(contact(boutique, 'rec_3', 'Hedy'));
    const changed = await read_search_entries([plumbing, boutique], { source: store.source });
    expect(store.reads.every((read) => read.startsWith('ws_b/'))).toBe(true);
    expect(record_titles(changed.entries)).toEqual(['Ada', 'Grace', 'Hedy']);

    store.reads.length = 0;
    await read_search_entries([plumbing], { source: store.source, fresh: true });
    expect(store.reads.length).toBeGreaterThan(0);
  });

  it("shows each result's amounts in its own business's currency, and finds them by the text stored", async () => {
    const store = stand_in();
    const invoice = (workspace: Workspace, id: string, data: Record<string, string>): ModuleRecord => ({
      ...contact(workspace, id, ''),
      module_id: 'invoices',
      data_json: JSON.stringify(data),
    });
    store.settings.set('ws_p/currency', 'EUR');
    store.settings.set('ws_b/currency', 'JPY');
    store.add(invoice(plumbing, 'inv_1', { number: 'INV-1', amount: '1704.94', paid: '$60', due_date: '2026-01-05' }));
    store.add(invoice(boutique, 'inv_2', { number: 'INV-2', amount: '1704.94', paid: 'about half' }));
    const { entries } = await read_search_entries([plumbing, boutique], { source: store.source });
    const fields = (id: string) => {
      const entry = entries.find((found) => found.id === id);
      return entry && entry_fields(entry);
    };
    expect(fields('inv_1')).toEqual([
      { label: 'Invoice #', value: 'INV-1' },
      { label: 'Amount', value: '€1,704.94' },
      { label: 'Due', value: '2026-01-05' },
      { label: 'Paid', value: '€60.00' },
    ]);
    expect(fields('inv_2')).toEqual([
      { label: 'Invoice #', value: 'INV-2' },
      { label: 'Amount', value: '¥1,705' },
      { label: 'Paid', value: 'about half' },
    ]);
    expect(entries.find((entry) => entry.id === 'inv_1')?.text).toContain('1704 94');

    // A business whose currency changes is read again.
    store.settings.set('ws_p/currency', 'GBP');
    const again = await read_search_entries([plumbing], { source: store.source });
    const invoice_again = again.entries.find((entry) => entry.id === 'inv_1');
    expect(invoice_again && entry_fields(invoice_again)[1]).toEqual({
      label: 'Amount',
      value: '£1,704.94',
    });
  });

  it('reads a renamed business again, and a retail business with its service tools', async () => {
    const store = stand_in();
    await read_search_entries([boutique], { source: store.source });
    store.reads.length = 0;
    const renamed = { ...boutique, name: 'Corner Boutique & Repairs' };
    const { entries } = await read_search_entries([renamed], { source: store.source });
    expect(store.reads.length).toBeGreaterThan(0);
    expect(entries.every((entry) => entry.workspaceName === 'Corner Boutique & Repairs')).toBe(true);

    const shop: Workspace = { id: 'ws_s', name: 'Shoe Shop', industry: 'Shoe Store', created_at: '' };
    store.settings.set('ws_s/retail_service_tools', 'true');
    store.reads.length = 0;
    await read_search_entries([shop], { source: store.source });
    const with_tools = modules_for_industry('Shoe Store', true).map((module) => module.id);
    expect(with_tools).not.toEqual(modules_for_industry('Shoe Store', false).map((module) => module.id));
    for (const id of with_tools.filter((module) => module !== 'workflows' && module !== 'workflow-runs')) {
      expect(store.reads).toContain(`ws_s/${id}`);
    }
  });

  it("asks for the next module's first page before the last page of a module is made into entries", async () => {
    const store = stand_in();
    const [first, second] = modules_for_industry('Plumber').filter(
      (module) => module.id !== 'workflows' && module.id !== 'workflow-runs',
    );
    for (const id of ['rec_1', 'rec_2']) {
      store.add({
        ...contact(plumbing, id, id),
        module_id: first.id,
        data_json: JSON.stringify({ [first.columns[0].key]: id }),
      });
    }
    const { index } = await build_search([plumbing], {
      source: store.source,
      on_progress: () => store.reads.push('shown'),
    }).done;
    expect(store.reads.slice(0, 4)).toEqual([`ws_p/${first.id}`, `ws_p/${first.id}`, `ws_p/${second.id}`, 'shown']);
    expect(record_titles(index.entries())).toEqual(['rec_1', 'rec_2']);
  });
});
