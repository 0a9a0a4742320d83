// The demo business: a small home-services business with one connected story, written through
// the same operations as real work (record creation, the workflow engine and its hand-offs). A
// setting tags it, so that it can be found and removed without touching real businesses.
import {
  apply_inventory_adjustment,
  count_module_records,
  create_module_record,
  create_workflow,
  create_workspace,
  delete_workspace,
  find_module_record,
  get_workspace_setting,
  list_workflow_runs,
  list_workflows,
  list_workspaces,
  set_workspace_setting,
  update_module_record,
} from '../../data/store';
import { local_date_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { run_workflow_engine } from '../../workflows/engine';
import { new_record_event } from '../../workflows/handoff_records';
import { prepare_work_order_for_job } from '../../workflows/job_operations';
import { BUSINESS_DNA_SETTING } from '../businesses/business_dna';

export const DEMO_NAME = 'Ostrabel Demo · Home Services';
export const DEMO_INDUSTRY = 'Home Services';
export const DEMO_TAG_SETTING = 'lindenvale.demo.v1';
export const DEMO_TAG = 'home-services-beta-v1';
export const DEMO_JOB_MISSING = 'Demo seed could not create the Home Services job handoff.';

const CUSTOMER = { name: 'Rosa Delgado', company: 'Delgado Residence', email: 'rosa.delgado@example.com' };
const TECHNICIAN = 'Marcus Lee';
const SUPPLIER = 'Desert HVAC Supply';

export interface DemoCounts {
  contacts: number;
  leads: number;
  pipeline: number;
  tasks: number;
  quotes: number;
  invoices: number;
  jobs: number;
  workOrders: number;
  inventory: number;
  stockMovements: number;
  workflows: number;
  workflowRuns: number;
}

export interface DemoResult {
  business: Workspace;
  created: boolean;
  counts: DemoCounts;
}

/** The businesses that carry the demo tag, in list order. */
export async function find_demo_workspaces(): Promise<Workspace[]> {
  const found: Workspace[] = [];
  for (const workspace of await list_workspaces()) {
    if ((await get_workspace_setting(workspace.id, DEMO_TAG_SETTING)) === DEMO_TAG) found.push(workspace);
  }
  return found;
}

export async function demo_record_counts(workspace_id: string): Promise<DemoCounts> {
  const modules = ['contacts', 'leads', 'pipeline', 'tasks', 'quotes', 'invoices', 'jobs', 'work-orders', 'inventory'];
  const counts = await count_module_records(workspace_id, [...modules, 'stock-movements']);
  const n = (id: string) => counts[id] ?? 0;
  return {
    contacts: n('contacts'),
    leads: n('leads'),
    pipeline: n('pipeline'),
    tasks: n('tasks'),
    quotes: n('quotes'),
    invoices: n('invoices'),
    jobs: n('jobs'),
    workOrders: n('work-orders'),
    inventory: n('inventory'),
    stockMovements: n('stock-movements'),
    workflows: (await list_workflows(workspace_id)).length,
    workflowRuns: (await list_workflow_runs(workspace_id)).length,
  };
}

function plus_days(days: number, from: Date): string {
  const date = new Date(from);
  date.setDate(date.getDate() + days);
  return local_date_text(date);
}

// Seeding writes the expense last: a demo without it was cut off part-way.
async function seed_complete(workspace_id: string): Promise<boolean> {
  return (
    (await find_module_record(workspace_id, 'expenses', [{ vendor: SUPPLIER, category: 'Parts / materials' }])) !== null
  );
}

async function seed(business: Workspace, now: Date): Promise<void> {
  const id = business.id;
  const at = now.toISOString();
  const today = local_date_text(now);
  const tomorrow = plus_days(1, now);
  await set_workspace_setting(
    id,
    BUSINESS_DNA_SETTING,
    JSON.stringify({
      version: 1,
      team_size: '2–5 people',
      sales_motion: 'Quotes / estimates',
      delivery_model: 'Jobs / work orders',
      billing_timing: 'After delivery',
      average_sale: '$500–$2,500',
      primary_goal: 'Improve cash flow',
      biggest_constraint: 'Scheduling / capacity',
      focus_modules: ['quotes', 'jobs', 'work-orders', 'invoices'],
      completed_at: at,
      updated_at: at,
    }),
  );
  const customer = await create_module_record(id, 'contacts', {
    ...CUSTOMER,
    phone: '(555) 014-2288',
    type: 'Customer',
    status: 'Active',
    last_contact: today,
    owner: 'Owner',
  });
  await create_module_record(id, 'leads', {
    lead: `${CUSTOMER.name} · HVAC tune-up`,
    contact_name: CUSTOMER.name,
    company: CUSTOMER.company,
    phone: '(555) 014-2288',
    email: CUSTOMER.email,
    source: 'Website',
    stage: 'Qualified',
    value: '349.00',
    probability: '90',
    next_follow_up: tomorrow,
    assigned_to: 'Owner',
    contact_id: customer.id,
  });
  await create_module_record(id, 'vendors', {
    name: SUPPLIER,
    contact: 'Demo Parts Desk',
    email: 'parts@example.com',
    phone: '(555) 014-9900',
    lead_time: '1 day',
    account_number: 'DEMO-1001',
    status: 'Preferred',
  });
  const item_data: RecordData = {
    sku: 'CAP-45',
    item: '45/5 run capacitor',
    category: 'HVAC Parts',
    on_hand: '12',
    reserved: '0',
    reorder_point: '4',
    cost: '18.50',
    price: '49.99',
    supplier: SUPPLIER,
    location: 'Van 1',
  };
  const item = await create_module_record(id, 'inventory', item_data);
  await create_workflow({
    workspace_id: id,
    name: 'Accepted quote → scheduling task',
    trigger_module: 'quotes',
    trigger_field: 'status',
    trigger_value: 'Accepted',
    action_type: 'create_task',
    action_config_json: JSON.stringify({
      task: 'Schedule approved HVAC job',
      due_days: '1',
      priority: 'High',
      status: 'To Do',
      assigned_to: 'Owner',
    }),
    enabled: 1,
  });
  const quote_data: RecordData = {
    number: 'Q-DEMO-1001',
    customer: CUSTOMER.name,
    contact_id: customer.id,
    amount: '349.00',
    subtotal: '349.00',
    total: '349.00',
    tax_rate: '0',
    tax: '0.00',
    status: 'Accepted',
    created: today,
    expiration: plus_days(7, now),
    line_items: JSON.stringify([
      {
        id: 'demo-service-line',
        description: 'HVAC diagnostic and capacitor replacement',
        quantity: '1',
        rate: '349.00',
      },
    ]),
  };
  const quote = await create_module_record(id, 'quotes', quote_data);
  await run_workflow_engine(new_record_event(quote, quote_data));

  const job = await find_module_record(id, 'jobs', [{ source_quote_id: quote.id }]);
  if (!job) throw new Error(DEMO_JOB_MISSING);
  const job_data: RecordData = {
    ...(JSON.parse(job.data_json) as RecordData),
    crew: TECHNICIAN,
    status: 'Scheduled',
    location: 'Demo residence',
  };
  await update_module_record(job.id, job_data, job.data_json);

  const prepared = await prepare_work_order_for_job(id, job.id, job_data);
  const stored = (await find_module_record(id, 'work-orders', [{ id: prepared.record.id }])) as ModuleRecord;
  const before = JSON.parse(stored.data_json) as RecordData;
  const completed: RecordData = {
    ...before,
    technician: TECHNICIAN,
    scheduled: `${tomorrow} 09:00`,
    status: 'Completed',
    notes: 'Demo service complete. Capacitor replaced and system tested.',
    inventory_lines_json: JSON.stringify([
      {
        id: 'demo-part-line',
        inventory_id: item.id,
        sku: 'CAP-45',
        item: '45/5 run capacitor',
        quantity: 1,
        unit_cost: 18.5,
        unit_price: 49.99,
      },
    ]),
    parts_cost: '18.50',
    parts_price: '49.99',
    inventory_consumed_at: at,
  };
  await update_module_record(stored.id, completed, stored.data_json);
  await run_workflow_engine({
    workspaceId: id,
    moduleId: 'work-orders',
    recordId: stored.id,
    before,
    after: completed,
  });

  // The part leaves the van together with its movement: one adjustment.
  await apply_inventory_adjustment(
    item,
    { ...item_data, on_hand: '11', reserved: '0' },
    {
      inventory_id: item.id,
      date: at,
      sku: 'CAP-45',
      item: '45/5 run capacitor',
      type: 'Use',
      quantity: '-1',
      balance_after: '11',
      location: 'Van 1',
      reference: prepared.number,
    },
  );
  await create_module_record(id, 'calendar', {
    event: 'Follow up after demo HVAC service',
    date: tomorrow,
    time: '16:00',
    related_to: CUSTOMER.name,
    owner: 'Owner',
  });
  await create_module_record(id, 'expenses', {
    vendor: SUPPLIER,
    category: 'Parts / materials',
    amount: '18.50',
    date: today,
    workspace: business.name,
  });
}

/**
 * The demo business: the existing one (unless `reset`), else a new one seeded with the story.
 * A demo whose seeding was cut off is removed and built again; a failed seed leaves none.
 */
export async function ensure_demo_workspace(reset = false, now: Date = new Date()): Promise<DemoResult> {
  const existing = await find_demo_workspaces();
  const kept: Workspace[] = [];
  for (const business of existing) {
    if (reset || !(await seed_complete(business.id))) await delete_workspace(business.id);
    else kept.push(business);
  }
  const first = kept[0];
  if (first) return { business: first, created: false, counts: await demo_record_counts(first.id) };

  const business = await create_workspace(DEMO_NAME, DEMO_INDUSTRY);
  try {
    await set_workspace_setting(business.id, DEMO_TAG_SETTING, DEMO_TAG);
    await seed(business, now);
  } catch (error) {
    await delete_workspace(business.id).catch(() => undefined);
    throw error;
  }
  return { business, created: true, counts: await demo_record_counts(business.id) };
}
