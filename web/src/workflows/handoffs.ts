// The system hand-offs that run after the rules of every saved record: an accepted quote
// becomes a won deal, a won deal that came from a quote becomes a job or project, and a
// finished work order gets a draft invoice while its job and appointment are completed.
// Each step finds before it creates and links both records, so repeating it never
// duplicates work.
import type { RecordData, RecordEvent, Workspace } from '../data/types';
import { find_module_records, list_workspaces, now_iso } from '../data/store';
import { industry_pack, normalize_pipeline_stage } from '../data/catalogue';
import { lines_price_total, parse_inventory_lines, type InventoryLine } from '../commerce/inventory_lines';
import { assert_job_not_billed_by_checkout } from '../commerce/job_billing';
import { round_money } from '../commerce/stock_math';
import { local_date_text } from '../operations/local_date';
import {
  type RecordPatch,
  type StoredRecord,
  alnum_tail,
  find_or_create,
  find_stored,
  first_text,
  folded,
  kept_or_now,
  new_record_event,
  parse_data,
  patch_record,
  patch_records,
  random_tag,
  text,
} from './handoff_records';
import {
  operations_record_from_deal,
  operations_source,
  pipeline_handoff_rule_for_pack,
} from './pipeline_handoff_rule';

export interface SystemHandoffResult {
  kind: 'accepted-quote-pipeline' | 'quote-pipeline-operations' | 'work-order-invoice';
  created: boolean;
  pipelineId?: string;
  targetRecordId?: string;
  targetModuleId?: string;
  targetLabel?: string;
  invoiceId?: string;
  invoiceNumber?: string;
  generatedEvents: RecordEvent[];
}

async function find_workspace(workspace_id: string): Promise<Workspace | null> {
  return (await list_workspaces()).find((workspace) => workspace.id === workspace_id) ?? null;
}

/** The hand-off for a saved record, by its module; null when none applies. */
export async function run_system_handoffs(event: RecordEvent): Promise<SystemHandoffResult | null> {
  const after = event.after ?? {};
  if (event.moduleId === 'quotes') return handoff_accepted_quote(event.workspaceId, event.recordId, after);
  if (event.moduleId === 'pipeline' && text(after, 'source_quote_id')) {
    return handoff_pipeline_to_operations(event.workspaceId, event.recordId, after);
  }
  if (event.moduleId === 'work-orders') return handoff_completed_work_order(event.workspaceId, event.recordId, after);
  return null;
}

// ---------------------------------------------------------------------------------------
// Quote → pipeline

interface QuoteLine {
  description?: unknown;
}

function parse_json_list(value: string): unknown[] | null {
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** The title of the deal made from a quote. */
export function quote_pipeline_title(quote: RecordData): string {
  const lines = parse_json_list(text(quote, 'line_items'));
  if (lines) {
    for (const line of lines as QuoteLine[]) {
      if (line && typeof line.description === 'string' && line.description.trim() !== '')
        return line.description.trim();
    }
  }
  const number = text(quote, 'number').trim();
  const customer = text(quote, 'customer').trim();
  if (number && customer) return `${customer} · Quote ${number}`;
  if (number) return `Quote ${number}`;
  if (customer) return `Approved work for ${customer}`;
  return 'Approved quote';
}

export function pipeline_record_from_quote(quote_id: string, quote: RecordData, stage: string): RecordData {
  return {
    record: quote_pipeline_title(quote),
    contact: first_text(text(quote, 'customer')) || 'Customer',
    contact_id: text(quote, 'contact_id'),
    stage,
    value: first_text(text(quote, 'total'), text(quote, 'amount'), text(quote, 'subtotal')) || '0',
    close_date: local_date_text(),
    status: 'Won',
    owner: '',
    source_quote_id: quote_id,
    source_quote_number: text(quote, 'number'),
    source_quote_status: first_text(text(quote, 'status')) || 'Accepted',
  };
}

export async function handoff_accepted_quote(
  workspace_id: string,
  quote_id: string,
  quote: RecordData,
): Promise<SystemHandoffResult | null> {
  if (folded(quote, 'status') !== 'accepted') return null;
  const workspace = await find_workspace(workspace_id);
  if (!workspace) return null;
  const pack = industry_pack(workspace.industry);
  if (pack === 'Real Estate') return null;
  const rule = pipeline_handoff_rule_for_pack(pack);
  const stage = normalize_pipeline_stage(workspace.industry, rule?.triggerStage ?? 'Won');
  const { stored: deal, created } = await find_or_create(
    workspace_id,
    'pipeline',
    [{ source_quote_id: quote_id }],
    () => pipeline_record_from_quote(quote_id, quote, stage),
    { source: `deal-from-quote:${quote_id}` },
  );
  const current = await find_stored(workspace_id, 'quotes', quote_id);
  if (current) {
    await patch_record(current, {
      pipeline_id: deal.record.id,
      pipeline_record: text(deal.data, 'record'),
      sales_handoff_at: kept_or_now(current.data, 'sales_handoff_at'),
    });
  }
  return {
    kind: 'accepted-quote-pipeline',
    created,
    pipelineId: deal.record.id,
    generatedEvents: [new_record_event(deal.record, deal.data)],
  };
}

// ---------------------------------------------------------------------------------------
// Pipeline → operations

export async function handoff_pipeline_to_operations(
  workspace_id: string,
  deal_id: string,
  deal: RecordData,
): Promise<SystemHandoffResult | null> {
  const workspace = await find_workspace(workspace_id);
  if (!workspace) return null;
  const rule = pipeline_handoff_rule_for_pack(industry_pack(workspace.industry));
  if (!rule || rule.targetModuleId === 'transactions') return null;
  const stage = normalize_pipeline_stage(workspace.industry, text(deal, 'stage'));
  if (stage.toLowerCase() !== rule.triggerStage.toLowerCase()) return null;
  const quote_id = text(deal, 'source_quote_id');
  const { stored: target, created } = await find_or_create(
    workspace_id,
    rule.targetModuleId,
    [{ source_pipeline_id: deal_id }, { source_quote_id: quote_id }],
    () => operations_record_from_deal(workspace_id, rule, deal, deal_id),
    { source: operations_source(deal_id) },
  );
  const links = {
    operations_id: target.record.id,
    operations_module: rule.targetModuleId,
    operations_label: rule.targetLabel,
  };
  // Both links are written together, or neither.
  const linked = [
    await find_stored(workspace_id, 'pipeline', deal_id),
    await find_stored(workspace_id, 'quotes', quote_id),
  ].filter((stored) => stored !== null);
  await patch_records(
    linked.map((stored) => ({
      stored,
      patch: { ...links, operations_handoff_at: kept_or_now(stored.data, 'operations_handoff_at') },
    })),
  );
  return {
    kind: 'quote-pipeline-operations',
    created,
    targetRecordId: target.record.id,
    targetModuleId: rule.targetModuleId,
    targetLabel: rule.targetLabel,
    generatedEvents: created ? [new_record_event(target.record, target.data)] : [],
  };
}

// ---------------------------------------------------------------------------------------
// Completed work order → draft invoice, completed job and appointment

/** Whether a saved work order is finished and ready to bill. */
export function work_order_ready_for_invoice(order: RecordData): boolean {
  const consumed = text(order, 'inventory_consumed_at').trim() !== '';
  if (parse_inventory_lines(text(order, 'inventory_lines_json')).length > 0 && !consumed) return false;
  const service_stage = folded(order, 'service_stage');
  if (service_stage !== '' && service_stage !== 'closed') return false;
  const status = folded(order, 'status');
  return status === 'completed' || status === 'closed' || consumed;
}

function work_order_job_id(order: RecordData): string {
  return first_text(text(order, 'source_job_id'), text(order, 'job_id'));
}

/** The job of a work order: by link, else by the id or (one) number, customer or service in its job text. */
export function find_job_of_work_order(order: RecordData, jobs: readonly StoredRecord[]): StoredRecord | null {
  const linked = work_order_job_id(order);
  if (linked) {
    const found = jobs.find((job) => job.record.id === linked);
    if (found) return found;
  }
  const label = text(order, 'job');
  if (label === '') return null;
  const by_id = jobs.find((job) => job.record.id === label);
  if (by_id) return by_id;
  const by_label = jobs.filter(
    (job) =>
      text(job.data, 'number') === label || text(job.data, 'customer') === label || text(job.data, 'service') === label,
  );
  return by_label.length === 1 ? by_label[0] : null;
}

// `find_job_of_work_order` for a work order whose linked job is not stored: the job whose id is
// the order's job text, else the only job whose number, customer or service is that text. Only
// the matching jobs are read.
async function find_job_by_label(workspace_id: string, label: string): Promise<StoredRecord | null> {
  if (label === '') return null;
  const by_id = await find_stored(workspace_id, 'jobs', label);
  if (by_id) return by_id;
  const found = await find_module_records(
    workspace_id,
    'jobs',
    [{ number: label }, { customer: label }, { service: label }],
    2,
  );
  return found.length === 1 ? { record: found[0], data: parse_data(found[0].data_json) ?? {} } : null;
}

// `find_contact_id_by_name` reading only the contacts that match.
async function find_contact_id_named(workspace_id: string, name: string): Promise<string> {
  if (name === '') return '';
  const found = await find_module_records(workspace_id, 'contacts', [{ name }, { company: name }, { email: name }], 2);
  return found.length === 1 ? found[0].id : '';
}

/** The id of the one contact whose name, company or e-mail is the text; else empty. */
export function find_contact_id_by_name(name: string, contacts: readonly StoredRecord[]): string {
  if (name === '') return '';
  const found = contacts.filter(
    (contact) =>
      text(contact.data, 'name') === name ||
      text(contact.data, 'company') === name ||
      text(contact.data, 'email') === name,
  );
  return found.length === 1 ? found[0].record.id : '';
}

function non_negative(value: unknown): number {
  const number =
    typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : 0;
  return Number.isFinite(number) && number > 0 ? number : 0;
}

/** The draft invoice's lines: a zero-rate service line to review, then one line per part. */
export function work_order_invoice_lines(
  order: RecordData,
  job: RecordData | null,
  parts: readonly InventoryLine[],
): Record<string, unknown>[] {
  const hours = [
    text(order, 'labor_hours').trim() ? `${text(order, 'labor_hours').trim()} labor hr` : '',
    text(order, 'travel_hours').trim() ? `${text(order, 'travel_hours').trim()} travel hr` : '',
  ].filter((part) => part !== '');
  const service = first_text(text(job ?? {}, 'service'), text(order, 'job'), text(order, 'number')) || 'Service work';
  const description = `${service}${hours.length ? ` · ${hours.join(' · ')}` : ''} — review labor/service amount before sending`;
  const lines: Record<string, unknown>[] = [{ id: crypto.randomUUID(), description, quantity: '1', rate: '0' }];
  for (const part of parts) {
    const name = [part.sku, part.item]
      .filter((value): value is string => typeof value === 'string' && value.trim() !== '')
      .join(' · ');
    lines.push({
      id: crypto.randomUUID(),
      description: name || 'Part / material',
      quantity: non_negative(part.quantity),
      rate: non_negative(part.unit_price),
    });
  }
  return lines;
}

/** The sum of quantity × rate over the lines (negatives and non-numbers as 0), with 2 decimals. */
export function invoice_lines_total(lines: readonly Record<string, unknown>[]): string {
  return round_money(
    lines_price_total(lines.map((line) => ({ quantity: line.quantity, unit_price: line.rate }))),
  ).toFixed(2);
}

export function work_order_invoice_number(order_id: string, today: string = local_date_text()): string {
  return `INV-${today.replace(/-/g, '')}-${alnum_tail(order_id, 8) || random_tag()}`;
}

interface PreparedInvoice {
  invoiceId: string;
  invoiceNumber: string;
  created: boolean;
  events: RecordEvent[];
}

async function prepare_work_order_invoice(
  workspace_id: string,
  order_id: string,
  o: RecordData,
): Promise<PreparedInvoice> {
  const job_id = work_order_job_id(o);
  await assert_job_not_billed_by_checkout(workspace_id, job_id);
  const job =
    (await find_stored(workspace_id, 'jobs', job_id)) ?? (await find_job_by_label(workspace_id, text(o, 'job')));
  const j = job?.data ?? {};
  const customer = first_text(text(o, 'customer'), text(j, 'customer'), text(o, 'job')) || 'Customer';
  const linked_contact = first_text(
    text(o, 'contact_id'),
    text(o, 'customer_id'),
    text(j, 'contact_id'),
    text(j, 'customer_id'),
  );
  const contact_id = linked_contact || (await find_contact_id_named(workspace_id, customer));
  const build = (): RecordData => {
    const line_items = work_order_invoice_lines(
      o,
      job?.data ?? null,
      parse_inventory_lines(text(o, 'inventory_lines_json')),
    );
    const total = invoice_lines_total(line_items);
    return {
      number: work_order_invoice_number(order_id),
      customer,
      contact_id,
      amount: total,
      subtotal: total,
      total,
      balance: total,
      tax_rate: '0',
      tax: '0.00',
      paid: '0.00',
      due_date: '',
      status: 'Draft',
      created: local_date_text(),
      line_items: JSON.stringify(line_items),
      source_work_order_id: order_id,
      source_work_order_number: text(o, 'number'),
      source_job_id: first_text(job?.record.id ?? '', text(o, 'source_job_id'), text(o, 'job_id')),
      source_appointment_id: first_text(
        text(o, 'source_appointment_id'),
        text(o, 'schedule_record_id'),
        text(j, 'source_appointment_id'),
      ),
      source_job: first_text(text(o, 'job'), text(j, 'number')),
      source_quote_id: first_text(text(o, 'source_quote_id'), text(j, 'source_quote_id')),
      source_quote_number: first_text(text(o, 'source_quote_number'), text(j, 'source_quote_number')),
      prepared_from_work_order: 'true',
    };
  };
  const { stored: invoice, created } = await find_or_create(
    workspace_id,
    'invoices',
    [{ source_work_order_id: order_id }, { prepared_from_job: 'true', source_job_id: job_id }],
    build,
    { source: `invoice-from-work-order:${order_id}` },
  );
  const invoice_number = text(invoice.data, 'number');
  const current = await find_stored(workspace_id, 'work-orders', order_id);
  if (created) {
    if (current)
      await patch_record(current, { invoice_id: invoice.record.id, invoice_number, invoice_prepared_at: now_iso() });
    return {
      invoiceId: invoice.record.id,
      invoiceNumber: invoice_number,
      created: true,
      events: [new_record_event(invoice.record, invoice.data)],
    };
  }
  if (
    current &&
    (text(current.data, 'invoice_id') !== invoice.record.id || text(current.data, 'invoice_number') !== invoice_number)
  ) {
    await patch_record(current, {
      invoice_id: invoice.record.id,
      invoice_number,
      invoice_prepared_at: first_text(text(current.data, 'invoice_prepared_at')) || invoice.record.created_at,
    });
  }
  return { invoiceId: invoice.record.id, invoiceNumber: invoice_number, created: false, events: [] };
}

async function complete_job_and_appointment(
  workspace_id: string,
  order_id: string,
  o: RecordData,
  invoice: PreparedInvoice,
): Promise<RecordEvent[]> {
  const patches: RecordPatch[] = [];
  const job = await find_stored(workspace_id, 'jobs', work_order_job_id(o));
  if (job) {
    const j = job.data;
    patches.push({
      stored: job,
      patch: {
        status: 'Completed',
        completed_at: first_text(text(j, 'completed_at'), text(o, 'completed_at')) || now_iso(),
        final_equipment_status: first_text(text(o, 'final_equipment_status'), text(j, 'final_equipment_status')),
        work_order_id: order_id,
        work_order_number: first_text(text(o, 'number'), text(j, 'work_order_number')),
        invoice_id: first_text(invoice.invoiceId, text(j, 'invoice_id')),
        invoice_number: first_text(invoice.invoiceNumber, text(j, 'invoice_number')),
      },
    });
  }
  const appointment_id = first_text(
    text(o, 'source_appointment_id'),
    text(o, 'schedule_record_id'),
    text(job?.data ?? {}, 'source_appointment_id'),
  );
  const appointment = await find_stored(workspace_id, 'calendar', appointment_id);
  if (appointment) {
    const a = appointment.data;
    patches.push({
      stored: appointment,
      patch: {
        status: 'Completed',
        completed_at: first_text(text(a, 'completed_at'), text(o, 'completed_at')) || now_iso(),
        job_id: first_text(job?.record.id ?? '', text(a, 'job_id')),
        work_order_id: order_id,
      },
    });
  }
  // The job and its appointment are completed together, or neither.
  return (await patch_records(patches)).filter((event) => event !== null);
}

export async function handoff_completed_work_order(
  workspace_id: string,
  order_id: string,
  order: RecordData,
): Promise<SystemHandoffResult | null> {
  if (!work_order_ready_for_invoice(order)) return null;
  // Decisions follow the saved data of the event; links go onto the record as stored now.
  const invoice = await prepare_work_order_invoice(workspace_id, order_id, order);
  const completed = await complete_job_and_appointment(workspace_id, order_id, order, invoice);
  return {
    kind: 'work-order-invoice',
    created: invoice.created,
    invoiceId: invoice.invoiceId,
    invoiceNumber: invoice.invoiceNumber,
    generatedEvents: [...invoice.events, ...completed],
  };
}
