// The invoice ledger as the collections panel uses it: the overdue rule, the collection-task
// rules, and the payment dialog.
import { parse_record_data } from '../../data/catalogue';
import { known_currency } from '../../money/currency_display';
import { collection_task_for_invoice, find_collection_task } from '../payment_ledger/collection_tasks';
import { is_invoice_overdue } from '../payment_ledger/ledger_steps';
import { PaymentModal } from '../payment_ledger/PaymentModal';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import type { CollectionsLedger, LedgerPaymentProps } from './CollectionsPanel';

/** The payment dialog of one invoice, shown once the business's currency is read. */
function LedgerPaymentDialog({ invoice, ...dialog }: LedgerPaymentProps) {
  const currency = use_workspace_currency(invoice.workspace_id);
  const code = known_currency(currency);
  if (!code) return null;
  return <PaymentModal invoice={parse_record_data(invoice.data_json)} currency={code} {...dialog} />;
}

export const invoice_ledger: CollectionsLedger = {
  is_overdue: is_invoice_overdue,
  find_open_task: find_collection_task,
  build_task: collection_task_for_invoice,
  renderPayment: (props) => <LedgerPaymentDialog key={props.invoice.id} {...props} />,
};
