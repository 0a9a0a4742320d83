// Returning received goods to the supplier in shared mode: the return request built from the
// dialog's entries (in whole thousandths of a unit), the correction of a return, the saved request
// read back, and whether the hosted answer confirms it.
import { quantity_thousandths } from './receiving_request';
import { is_request_id, new_request_id } from './saved_request';

export const SAVED_RETURN_UNREADABLE = 'This saved return could not be read. Keep browser data and contact support.';
export const RETURN_NOT_CONFIRMED = 'The return was not confirmed. Retry the saved request.';

const MAX_RETURN_THOUSANDTHS = 1_000_000 * 1000;

export interface ReturnLine {
  line_id: string;
  item: string;
  sku: string;
  unit: string;
  received: number;
  returned: number;
  returnable: number;
  available: number;
}

/** A recorded return: "posted" while in force, another status once corrected. */
export interface RecordedReturn {
  id: string;
  reference: string;
  status: string;
  created_at?: string;
  request?: { reason?: string; lines?: { line_id: string; quantity: number }[] };
  reversal_reason?: string;
}

export interface ReturnState {
  order: { id: string; updated_at: string; data_json: string };
  version: number;
  lines: ReturnLine[];
  returns: RecordedReturn[];
  total_returns: number;
  canManage: boolean;
}

export interface SupplierReturnRequest {
  id: string;
  action: 'return_stock' | 'reverse_return';
  purchase_order_id: string;
  expected_version: number;
  expected_order_updated_at: string;
  [field: string]: unknown;
}

/** The browser key of the saved return of one order. */
export function supplier_return_key(user_id: string, workspace_id: string, order_id: string): string {
  return `ostrabel.supplier-returns.${user_id}.${workspace_id}.${order_id}.v1`;
}

const versions = (state: ReturnState) => ({
  purchase_order_id: state.order.id,
  expected_version: state.version,
  expected_order_updated_at: state.order.updated_at,
});

/** The return of what was entered, checked in the dialog's order. */
export function build_return_request(
  state: ReturnState,
  entries: Record<string, string | undefined>,
  reference_text: string,
  reason_text: string,
  confirmed: boolean,
): SupplierReturnRequest {
  if (!confirmed) throw new Error('Confirm these goods have left your stock for the supplier.');
  const reference = reference_text.trim();
  if (reference === '' || reference.length > 100) throw new Error('Enter a return reference of up to 100 characters.');
  const reason = reason_text.trim();
  if (reason.length < 3 || reason.length > 1000)
    throw new Error('Enter a return reason between 3 and 1,000 characters.');
  const lines: { line_id: string; quantity: number }[] = [];
  for (const line of state.lines) {
    const quantity = quantity_thousandths(entries[line.line_id] ?? '');
    if (quantity === null) throw new Error('Use nonnegative quantities with up to three decimals.');
    if (
      quantity > Math.round(line.returnable * 1000) ||
      quantity > Math.round(line.available * 1000) ||
      quantity > MAX_RETURN_THOUSANDTHS
    ) {
      throw new Error(`${line.item}: return only received goods still available in stock.`);
    }
    if (line.unit === 'each' && quantity % 1000 !== 0) throw new Error(`${line.item}: return whole items.`);
    if (quantity > 0) lines.push({ line_id: line.line_id, quantity: quantity / 1000 });
  }
  if (lines.length === 0) throw new Error('Enter at least one quantity to return.');
  return {
    id: new_request_id(),
    action: 'return_stock',
    ...versions(state),
    reference,
    reason,
    lines,
    confirmed: true,
  };
}

/** The correction of a recorded return, once the goods are back in stock. */
export function build_correction_request(
  state: ReturnState,
  return_id: string,
  reason_text: string,
  confirmed: boolean,
): SupplierReturnRequest {
  const reason = reason_text.trim();
  if (!confirmed || reason.length < 3) {
    throw new Error('Confirm the goods are physically in stock and explain the correction.');
  }
  if (reason.length > 1000) throw new Error('Keep the correction reason within 1,000 characters.');
  return { id: new_request_id(), action: 'reverse_return', ...versions(state), return_id, reason, confirmed: true };
}

/** The saved return of this order, read back. */
export function parse_saved_return(text: string, order_id: string): SupplierReturnRequest {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(SAVED_RETURN_UNREADABLE);
  }
  const request = parsed as Record<string, unknown> | null;
  const readable =
    !!request &&
    typeof request === 'object' &&
    is_request_id(request.id) &&
    request.purchase_order_id === order_id &&
    Number.isInteger(request.expected_version) &&
    ((request.action === 'return_stock' && Array.isArray(request.lines)) ||
      (request.action === 'reverse_return' && typeof request.return_id === 'string'));
  if (!readable) throw new Error(SAVED_RETURN_UNREADABLE);
  return request as SupplierReturnRequest;
}

interface ReturnAnswer {
  order?: { id?: unknown };
  operation?: { id?: unknown; action?: unknown; status?: unknown };
}

/** Whether an answer settles the saved return: this order, this request and action, posted or cancelled. */
export function return_confirmed(answer: unknown, request: SupplierReturnRequest): boolean {
  const reply = (answer ?? {}) as ReturnAnswer;
  const status = reply.operation?.status;
  return (
    reply.order?.id === request.purchase_order_id &&
    reply.operation?.id === request.id &&
    reply.operation.action === request.action &&
    (status === 'posted' || status === 'cancelled')
  );
}

/** The status line after a confirmed answer. */
export function return_outcome_message(request: SupplierReturnRequest, answer: unknown): string {
  if ((answer as ReturnAnswer).operation?.status === 'cancelled') {
    return 'Pending return cancelled before it posted. Review current stock before trying again.';
  }
  return request.action === 'reverse_return'
    ? 'Return corrected and stock restored. Supplier credit notes are unchanged.'
    : 'Return recorded and available stock reduced. Record any supplier credit note separately in Supplier bills.';
}

/** The note above a history that shows only the latest returns; "" when all are shown. */
export function return_history_note(state: ReturnState): string {
  if (state.total_returns <= state.returns.length) return '';
  return `Showing the latest ${state.returns.length} of ${state.total_returns} returns. All returns are included in quantities.`;
}
