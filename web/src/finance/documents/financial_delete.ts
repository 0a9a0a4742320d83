// Whether a financial record may be deleted, judged on the record as stored now (another
// window may have recorded a payment or converted the quote since this page read it).
import { RECORD_UNAVAILABLE_MESSAGE, find_stored } from '../../workflows/handoff_records';
import { find_linked_record } from '../../workflows/store_step';
import { invoice_delete_guard } from '../payment_ledger/payment_state';

export const QUOTE_WITH_INVOICE_MESSAGE =
  'This quote has a linked invoice. Keep the quote so Ostrabel can preserve the financial history.';

/** Why the record must be kept, or null when it may be deleted. */
export async function financial_delete_refusal(
  workspace_id: string,
  module_id: string,
  record_id: string,
): Promise<string | null> {
  const stored = await find_stored(workspace_id, module_id, record_id);
  if (!stored) return RECORD_UNAVAILABLE_MESSAGE;
  if (module_id === 'invoices') {
    const guard = invoice_delete_guard(stored.data);
    return guard.allowed ? null : guard.reason;
  }
  if (module_id === 'quotes') {
    const invoice = await find_linked_record(workspace_id, 'invoices', [{ source_quote_id: record_id }]);
    return invoice ? QUOTE_WITH_INVOICE_MESSAGE : null;
  }
  return null;
}
