// Receiving a delivery of a purchase order in shared mode: the receipt request built from what
// the user entered, the saved request read back, and whether the hosted answer confirms it.
// Quantities are compared in whole thousandths of a unit, parsed from the digits as typed, so
// that no binary fraction ever decides whether a delivery fits the outstanding balance.
import { is_request_id, new_request_id } from './saved_request';

export const SAVED_RECEIPT_UNREADABLE = 'The saved receipt could not be read. Keep browser data and contact support.';
export const QUANTITY_FORMAT = 'Use nonnegative quantities with up to three decimals.';
export const NOTHING_ENTERED = 'Enter the quantities delivered or cancelled on this receipt.';
export const NOTES_TOO_LONG = 'Keep receipt notes within 2,000 characters.';
export const RECEIPT_NOT_CONFIRMED = 'The receipt was not confirmed. Keep this saved request and retry.';
export const RECEIPT_CONFIRMED =
  'Receipt confirmed. Usable quantities are in stock; damaged items did not increase sellable stock.';
export const RECEIPT_CANCELLED =
  'Pending request cancelled. It cannot add stock later. Review the current balances before creating another receipt.';

const NOTES_LIMIT = 2000;

export interface ReceiptLine {
  line_id: string;
  quantity: number;
  damaged: number;
  cancelled: number;
}

export interface ReceiptRequest {
  id: string;
  purchase_order_id: string;
  expected_version: number;
  expected_order_updated_at: string;
  lines: ReceiptLine[];
  notes: string;
}

export interface ReceivingLine {
  line_id: string;
  item: string;
  sku: string;
  unit: string;
  ordered: number;
  received: number;
  damaged: number;
  cancelled: number;
  remaining: number;
}

export interface ReceivingState {
  order: { id: string; updated_at: string; data_json: string };
  version: number;
  lines: ReceivingLine[];
  receipts: { id: string; status: string; created_at: string; request: { notes?: string; lines?: ReceiptLine[] } }[];
  canReceive: boolean;
}

/** What the user typed on one line: usable, damaged and cancelled quantities ("" counts as 0). */
export interface LineEntry {
  usable: string;
  damaged: string;
  cancelled: string;
}

/** The browser key of the saved receipt of one order. */
export function receipt_key(user_id: string, workspace_id: string, order_id: string): string {
  return `ostrabel.receiving.${user_id}.${workspace_id}.${order_id}`;
}

/** A typed quantity in whole thousandths, or null unless it is digits with up to three decimals. */
export function quantity_thousandths(text: string): number | null {
  const match = /^(\d+)(?:\.(\d{1,3}))?$/.exec(text.trim() === '' ? '0' : text.trim());
  if (!match) return null;
  const value = Number(match[1]) * 1000 + Number((match[2] ?? '').padEnd(3, '0'));
  return Number.isSafeInteger(value) ? value : null;
}

const from_thousandths = (value: number) => value / 1000;
const to_thousandths = (value: number) => Math.round(value * 1000);

/** The receipt of what was entered, checked against the order's balances as read. */
export function build_receipt_request(
  state: ReceivingState,
  entries: Record<string, LineEntry | undefined>,
  notes: string,
): ReceiptRequest {
  const lines: ReceiptLine[] = [];
  for (const line of state.lines) {
    const entry = entries[line.line_id] ?? { usable: '', damaged: '', cancelled: '' };
    const amounts = [entry.usable, entry.damaged, entry.cancelled].map(quantity_thousandths);
    if (amounts.some((amount) => amount === null)) throw new Error(QUANTITY_FORMAT);
    const [usable, damaged, cancelled] = amounts as number[];
    const sum = usable + damaged + cancelled;
    if (sum > to_thousandths(line.remaining)) {
      throw new Error(`${line.item}: quantities exceed the outstanding balance of ${line.remaining}.`);
    }
    if (line.unit === 'each' && [usable, damaged, cancelled].some((amount) => amount % 1000 !== 0)) {
      throw new Error(`${line.item}: receive whole items.`);
    }
    if (sum > 0) {
      lines.push({
        line_id: line.line_id,
        quantity: from_thousandths(usable),
        damaged: from_thousandths(damaged),
        cancelled: from_thousandths(cancelled),
      });
    }
  }
  if (lines.length === 0) throw new Error(NOTHING_ENTERED);
  if (notes.length > NOTES_LIMIT) throw new Error(NOTES_TOO_LONG);
  return {
    id: new_request_id(),
    purchase_order_id: state.order.id,
    expected_version: state.version,
    expected_order_updated_at: state.order.updated_at,
    lines,
    notes,
  };
}

/** The saved receipt of this order, read back; anything else is unreadable. */
export function parse_saved_receipt(text: string, order_id: string): ReceiptRequest {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(SAVED_RECEIPT_UNREADABLE);
  }
  const request = parsed as Partial<ReceiptRequest> | null;
  if (
    !request ||
    typeof request !== 'object' ||
    !is_request_id(request.id) ||
    request.purchase_order_id !== order_id ||
    !Array.isArray(request.lines)
  ) {
    throw new Error(SAVED_RECEIPT_UNREADABLE);
  }
  return request as ReceiptRequest;
}

interface ReceiptAnswer {
  receipt?: { id?: unknown; status?: unknown };
  order?: { id?: unknown };
}

/**
 * Whether an answer settles the saved receipt: it names this receipt and this order, and its
 * status is "posted" (for `receive`) or "posted"/"cancelled" (for a check). Any other status
 * keeps the saved request.
 */
export function receipt_confirmed(answer: unknown, request: ReceiptRequest, checking: boolean): boolean {
  const reply = (answer ?? {}) as ReceiptAnswer;
  if (reply.receipt?.id !== request.id || reply.order?.id !== request.purchase_order_id) return false;
  return checking
    ? reply.receipt.status === 'posted' || reply.receipt.status === 'cancelled'
    : reply.receipt.status === 'posted';
}

/** The status line after a confirmed answer. */
export function receipt_outcome_message(answer: unknown): string {
  return (answer as ReceiptAnswer).receipt?.status === 'cancelled' ? RECEIPT_CANCELLED : RECEIPT_CONFIRMED;
}

/** "Ordered 10 · usable received 6 · damaged 1 · cancelled 0 · 4 each outstanding" */
export function line_balance_text(line: ReceivingLine): string {
  return `Ordered ${line.ordered} · usable received ${line.received} · damaged ${line.damaged} · cancelled ${line.cancelled} · ${line.remaining} ${line.unit} outstanding`;
}

interface OrderLineItem {
  id?: unknown;
  supplier_code?: unknown;
  pack_size?: unknown;
  purchase_unit?: unknown;
}

/** The order's own data: its number, its line items and whether it was received. */
function order_data(state: ReceivingState): Record<string, unknown> {
  try {
    const data = JSON.parse(state.order.data_json) as unknown;
    return data && typeof data === 'object' && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** Whether every line is settled and the order was marked received: no new receipt can be entered. */
export function order_closed(state: ReceivingState): boolean {
  const received_at = order_data(state).received_at;
  return state.lines.every((line) => line.remaining === 0) && typeof received_at === 'string' && received_at !== '';
}

/** "PO-8 · Outstanding quantities shown below" */
export function order_heading(state: ReceivingState): string {
  const number = order_data(state).number;
  const name = typeof number === 'string' && number.trim() !== '' ? number : 'Purchase order';
  return `${name} · ${order_closed(state) ? 'Order closed' : 'Outstanding quantities shown below'}`;
}

/** How the supplier sells the line, when the order line is found among the order's items; else "". */
export function supplier_line_text(state: ReceivingState, line: ReceivingLine): string {
  const stored = order_data(state).line_items_json;
  let items: unknown;
  try {
    items = typeof stored === 'string' ? JSON.parse(stored) : [];
  } catch {
    return '';
  }
  if (!Array.isArray(items)) return '';
  const found = items.find(
    (item): item is OrderLineItem => !!item && typeof item === 'object' && (item as OrderLineItem).id === line.line_id,
  );
  if (!found) return '';
  const text = (value: unknown) => (typeof value === 'string' || typeof value === 'number' ? String(value).trim() : '');
  const code = text(found.supplier_code) || '—';
  const pack = text(found.pack_size) || '1';
  const unit = text(found.purchase_unit) || 'each';
  return `Supplier code: ${code} · ${pack} stock units per ${unit}. Receive quantities in ${line.unit} below.`;
}

/** "Copper pipe: 6 usable · 1 damaged · 0 cancelled", naming the line by its item where it is known. */
export function receipt_line_text(line: ReceiptLine, lines: readonly ReceivingLine[]): string {
  const item = lines.find((known) => known.line_id === line.line_id)?.item || line.line_id;
  return `${item}: ${line.quantity} usable · ${line.damaged} damaged · ${line.cancelled} cancelled`;
}
