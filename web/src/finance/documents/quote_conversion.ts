// An accepted quote becomes one draft invoice, however often "Convert to invoice" is pressed and
// from however many windows or copies of the program: the invoice is found by its
// `source_quote_id` or created under the hand-off lock with an id derived from the quote (so that
// a second insert meets the first in the database), and only then is the quote marked with it.
// When the marking fails, the next press finds the invoice and repairs the quote's link instead
// of making a second invoice. An invoice made earlier under another id is still found by its link.
import { industry_pack, local_date_text } from '../../data/catalogue';
import { RecordChangedError, now_iso } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { handoff_failure_notice, run_workflow_engine } from '../../workflows/engine';
import {
  alnum_tail,
  find_or_create,
  first_text,
  folded,
  parse_data,
  patch_record,
  random_tag,
  read_stored,
  text,
} from '../../workflows/handoff_records';
import { end_record_save, noted_create_once, type SaveIntent } from '../../workflows/save_intents';
import { cents_text, to_cents } from '../../money/cents';
import { read_document_money } from '../money_readers';

export type QuoteConversion =
  | { status: 'blocked'; reason: 'industry' | 'status' }
  | {
      status: 'existing' | 'created';
      invoiceId: string;
      invoiceNumber: string;
      /** Automatic next steps of the new invoice that did not finish, as a status line; else null. */
      handoffNotice: string | null;
    };

/** Whether businesses of the industry turn accepted quotes into invoices. */
export function pack_converts_quotes(industry: string): boolean {
  const pack = industry_pack(industry);
  return pack === 'General Business' || pack === 'Consulting';
}

export function can_convert_quote(industry: string, status: string): boolean {
  return pack_converts_quotes(industry) && status.trim().toLowerCase() === 'accepted';
}

/** "INV-<YYYYMMDD, local>-<last eight letters and digits of the quote id, upper case>". */
export function invoice_number_for_quote(quote_id: string, at: Date = new Date()): string {
  const date = local_date_text(at).replace(/-/g, '');
  return `INV-${date}-${alnum_tail(quote_id, 8) || random_tag()}`;
}

/** Money of a quote in cents: "$" and "," dropped, below 0 read as 0. */
function quote_cents(value: string): bigint {
  const cents = to_cents(read_document_money(value));
  return cents > 0n ? cents : 0n;
}

/** The draft invoice prepared from a quote's data. */
export function invoice_from_quote(quote_id: string, quote: RecordData, at: Date = new Date()): RecordData {
  const subtotal = quote_cents(first_text(text(quote, 'subtotal'), text(quote, 'amount')));
  const tax = quote_cents(text(quote, 'tax'));
  const total = text(quote, 'total').trim() !== '' ? quote_cents(text(quote, 'total')) : subtotal + tax;
  return {
    number: invoice_number_for_quote(quote_id, at),
    customer: first_text(text(quote, 'customer')) || 'Customer',
    contact_id: text(quote, 'contact_id'),
    amount: cents_text(subtotal),
    subtotal: cents_text(subtotal),
    tax_rate: text(quote, 'tax_rate'),
    tax: cents_text(tax),
    total: cents_text(total),
    paid: '0.00',
    balance: cents_text(total),
    due_date: '',
    status: 'Draft',
    created: local_date_text(at),
    line_items: first_text(text(quote, 'line_items')) || '[]',
    source_quote_id: quote_id,
    source_quote_number: text(quote, 'number'),
    source_pipeline_id: text(quote, 'pipeline_id'),
    source_operations_id: text(quote, 'operations_id'),
    source_operations_module: text(quote, 'operations_module'),
    prepared_from_quote: 'true',
  };
}

const LINK_ATTEMPTS = 3;

/** Marks the stored quote with its invoice, unless it already names it. */
async function link_quote(
  quote: ModuleRecord,
  invoice: ModuleRecord,
  invoice_data: RecordData,
  prepared_at: () => string,
): Promise<void> {
  const number = text(invoice_data, 'number');
  for (let attempt = 1; ; attempt += 1) {
    // The stored quote, not the page's copy: another window may have linked it meanwhile.
    const stored = await read_stored(quote.workspace_id, 'quotes', quote.id);
    if (text(stored.data, 'invoice_id') === invoice.id && text(stored.data, 'invoice_number') === number) return;
    try {
      await patch_record(stored, {
        invoice_id: invoice.id,
        invoice_number: number,
        invoice_prepared_at: first_text(text(stored.data, 'invoice_prepared_at')) || prepared_at(),
      });
      return;
    } catch (error) {
      // Changed between the read and the write (another window linking it too): read again.
      if (!(error instanceof RecordChangedError) || attempt >= LINK_ATTEMPTS) throw error;
    }
  }
}

/** Converts an accepted quote of a converting industry into one draft invoice. */
export async function convert_quote_to_invoice(
  workspace_id: string,
  industry: string,
  quote: ModuleRecord,
): Promise<QuoteConversion> {
  const quote_data = parse_data(quote.data_json) ?? {};
  if (!pack_converts_quotes(industry)) return { status: 'blocked', reason: 'industry' };
  if (folded(quote_data, 'status') !== 'accepted') return { status: 'blocked', reason: 'status' };

  const prepared = invoice_from_quote(quote.id, quote_data);
  // On the desktop the new invoice is stored with the note of its save, in one write, so that a
  // stop before its follow-up ran is finished at the next start. An invoice met under its id was
  // noted by the save that wrote it: then this one stored no note.
  let intent: SaveIntent | null = null;
  const create = async (data: RecordData, id: string) => {
    const { intent: noted, ...stored } = await noted_create_once(workspace_id, 'invoices', data, id);
    intent = noted;
    return stored;
  };
  const found = await find_or_create(workspace_id, 'invoices', [{ source_quote_id: quote.id }], () => prepared, {
    source: `invoice-from-quote:${quote.id}`,
    create,
  });
  const { stored: invoice, created } = found;
  if (!created) {
    await link_quote(quote, invoice.record, invoice.data, () => invoice.record.created_at);
    return {
      status: 'existing',
      invoiceId: invoice.record.id,
      invoiceNumber: text(invoice.data, 'number'),
      handoffNotice: null,
    };
  }

  let handoff_notice: string | null = null;
  let engine_failure: { error: unknown } | null = null;
  try {
    const report = await run_workflow_engine({
      workspaceId: workspace_id,
      moduleId: 'invoices',
      recordId: invoice.record.id,
      after: invoice.data,
    });
    handoff_notice = handoff_failure_notice(report);
    if (handoff_notice === null) await end_record_save(intent).catch(() => undefined);
  } catch (error) {
    engine_failure = { error };
  }
  // The quote names its invoice even when the follow-up failed, so that a second press finds it.
  await link_quote(quote, invoice.record, invoice.data, now_iso);
  if (engine_failure) throw engine_failure.error;
  return {
    status: 'created',
    invoiceId: invoice.record.id,
    invoiceNumber: text(invoice.data, 'number'),
    handoffNotice: handoff_notice,
  };
}

/** What the page says after a conversion; null for a blocked one. */
export function quote_conversion_notice(result: QuoteConversion, quote: RecordData): string | null {
  if (result.status === 'blocked') return null;
  const invoice = first_text(result.invoiceNumber) || 'The invoice';
  const said =
    result.status === 'existing'
      ? `${invoice} is already linked to this quote. Ostrabel did not create a duplicate.`
      : `${invoice} was prepared from ${first_text(text(quote, 'number')) || 'the accepted quote'}. Review the due date, then send it when ready.`;
  return result.handoffNotice ? `${said} ${result.handoffNotice}` : said;
}
