// The week's activity on the home page: new leads and invoices of the last seven days,
// quotes of the last thirty with their win rate, and what customers still owe.
import type { ModuleRecord } from '../../data/types';
import { round_money } from '../../commerce/stock_math';
import { DAY_MS, first_field, folded, folded_first, pulse_amount, read_records, type ReadRecord } from './readings';
import type { DashboardInput } from './dashboard_input';

const QUOTE_ACCEPTED = new Set(['accepted', 'approved', 'won', 'converted', 'signed']);
const QUOTE_DECLINED = new Set(['declined', 'rejected', 'lost', 'expired']);
const RECEIVABLE_EXCLUDED = new Set(['paid', 'void', 'cancelled', 'canceled', 'draft']);

export interface WeeklyActivity {
  newLeads7d: number;
  quotesCreated30d: number;
  decidedQuotes30d: number;
  acceptedQuotes30d: number;
  /** Whole percent; null when no quote was decided. */
  quoteWinRate30d: number | null;
  invoicesCreated7d: number;
  outstandingReceivables: number;
}

function created_within(record: ReadRecord, days: number, now: number): boolean {
  const created = Date.parse(record.created_at);
  return Number.isFinite(created) && created <= now && created >= now - days * DAY_MS;
}

export function weekly_activity(
  leads: readonly ModuleRecord[] | undefined,
  quotes: readonly ModuleRecord[] | undefined,
  invoices: readonly ModuleRecord[] | undefined,
  now: Date = new Date(),
): WeeklyActivity {
  const invoice_records = read_records(invoices);
  return activity_of_input(
    {
      leads: read_records(leads),
      quotes: read_records(quotes),
      invoices: invoice_records,
      recent_invoices: invoice_records,
    },
    now,
  );
}

/** The week's activity from what the dashboard read of leads, quotes and invoices. */
export function activity_of_input(
  input: Pick<DashboardInput, 'leads' | 'quotes' | 'invoices' | 'recent_invoices'>,
  now: Date,
): WeeklyActivity {
  const at = now.getTime();
  const recent_quotes = input.quotes.filter((quote) => created_within(quote, 30, at));
  let accepted = 0;
  let decided = 0;
  for (const quote of recent_quotes) {
    const status = folded_first(quote.data, 'status', 'stage');
    if (QUOTE_ACCEPTED.has(status)) {
      accepted += 1;
      decided += 1;
    } else if (QUOTE_DECLINED.has(status)) {
      decided += 1;
    }
  }
  let outstanding = 0;
  for (const invoice of input.invoices) {
    if (RECEIVABLE_EXCLUDED.has(folded(invoice.data, 'status'))) continue;
    outstanding += pulse_amount(first_field(invoice.data, 'balance', 'amount', 'total'));
  }
  return {
    newLeads7d: input.leads.filter((lead) => created_within(lead, 7, at)).length,
    quotesCreated30d: recent_quotes.length,
    decidedQuotes30d: decided,
    acceptedQuotes30d: accepted,
    quoteWinRate30d: decided === 0 ? null : Math.round((accepted / decided) * 100),
    invoicesCreated7d: input.recent_invoices.filter((invoice) => created_within(invoice, 7, at)).length,
    outstandingReceivables: round_money(outstanding),
  };
}
