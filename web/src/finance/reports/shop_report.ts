// The shop's sales and returns as the hosted sales backend reports them: the period asked for,
// and each currency's figures converted from whole minor units into the lines the panel shows.
import { currency_minor_units } from '../../money/currency';
import { format_money } from '../../money/money_format';

/** Runs one action of the hosted commerce commands for a business and answers its reply. */
export type CommerceCommand = (
  workspace_id: string,
  action: string,
  payload: Record<string, unknown>,
) => Promise<unknown>;

export const SHOP_REPORT_PERIODS = [
  { days: 30, label: 'Last 30 days' },
  { days: 90, label: 'Last 90 days' },
  { days: 365, label: 'Last 365 days' },
] as const;

export const SHOP_REPORT_FAILED = 'Could not load shop report.';
export const SHOP_REPORT_EMPTY = 'No completed sales or refunds in this period.';

const DAY_MS = 86_400_000;

/** The payload of `shop_report` for the trailing `days` up to now. */
export function shop_report_request(days: number, now: Date): { from: string; to: string } {
  return { from: new Date(now.getTime() - days * DAY_MS).toISOString(), to: now.toISOString() };
}

export interface ShopReportCurrency {
  currency: string;
  lines: [label: string, value: string][];
}

function minor(value: unknown): number | null {
  return typeof value === 'number' && Number.isSafeInteger(value) ? value : null;
}

/** The figures of each currency in a reply; a reply without a list of currencies is refused. */
export function shop_report_currencies(reply: unknown): ShopReportCurrency[] {
  const list = reply !== null && typeof reply === 'object' ? (reply as { currencies?: unknown }).currencies : undefined;
  if (!Array.isArray(list)) throw new Error(SHOP_REPORT_FAILED);
  return list
    .filter((entry): entry is Record<string, unknown> => entry !== null && typeof entry === 'object')
    .map((entry) => {
      const currency = typeof entry.currency === 'string' ? entry.currency.toUpperCase() : 'USD';
      const units = currency_minor_units(currency);
      const money = (value: unknown) => format_money((minor(value) ?? 0) / units, currency);
      const missing = minor(entry.missing_cost_lines) ?? 0;
      const margin = minor(entry.gross_margin_minor);
      return {
        currency,
        lines: [
          ['Sales before tax', money(entry.sales_minor)],
          ['Returns before tax', money(entry.refunds_minor)],
          ['Net sales before tax', money(entry.net_sales_minor)],
          ['Cash / card receipts including tax', money(entry.collected_minor)],
          ['Confirmed refunds including tax', money(entry.refunded_minor)],
          [
            'Recorded cost of goods, after usable returns',
            `${money(entry.known_cost_minor)}${missing > 0 ? ' · incomplete' : ''}`,
          ],
          ['Gross margin', margin === null ? 'Unavailable: historical cost missing' : money(margin)],
        ],
      };
    });
}
