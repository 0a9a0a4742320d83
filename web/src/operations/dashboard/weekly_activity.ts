// The week's activity on the home page: new leads and invoices of the last seven days,
// quotes of the last thirty with their win rate, and what customers still owe.
import type { ModuleRecord } from '../../data/types';
import { round_money } from '../../commerce/stock_math';
import { DAY_MS, first_field, folded, folded_first, pulse_amount, read_records, type ReadRecord } from './readings';
import type { DashboardInput } from './dashboard_input';
import { each_in_steps, finish_at_once, kept_in_steps, type Steps } from '../../data/work_in_turns';

type ActivityInput = Pick<DashboardInput, 'leads' | 'quotes' | 'invoices' | 'recent_invoices'>;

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
export function activity_of_input(input: ActivityInput, now: Date): WeeklyActivity {
  return finish_at_once(activity_steps(input, now));
}

/** `activity_of_input` in steps that may be cut. */
export function* activity_steps(input: ActivityInput, now: Date): Steps<WeeklyActivity> {
  const at = now.getTime();
  const recent_quotes = yield* kept_in_steps(input.quotes, (quote) => created_within(quote, 30, at));
  let accepted = 0;
  let decided = 0;
  yield* each_in_steps(recent_quotes, (quote) => {
    const status = folded_first(quote.data, 'status', 'stage');
    if (QUOTE_ACCEPTED.has(status)) {
      accepted += 1;
      decided += 1;
    } else if (QUOTE_DECLINED.has(status)) {
      decided += 1;
    }
  });
  let outstanding = 0;
  yield* each_in_steps(input.invoices, (invoice) => {
    if (RECEIVABLE_EXCLUDED.has(folded(invoice.data, 'status'))) return;
    outstanding += pulse_amount(first_field(invoice.data, 'balance', 'amount', 'total'));
  });
  const new_leads = yield* kept_in_steps(input.leads, (lead) => created_within(lead, 7, at));
  const new_invoices = yield* kept_in_steps(input.recent_invoices, (invoice) => created_within(invoice, 7, at));
  return {
    newLeads7d: new_leads.length,
    quotesCreated30d: recent_quotes.length,
    decidedQuotes30d: decided,
    acceptedQuotes30d: accepted,
    quoteWinRate30d: decided === 0 ? null : Math.round((accepted / decided) * 100),
    invoicesCreated7d: new_invoices.length,
    outstandingReceivables: round_money(outstanding),
  };
}
