// The invoice ledger as the collections panel uses it: the overdue rule, the collection-task
// rules, and the payment dialog recording payments and reversals as the invoices page does.
import { parse_record_data } from '../../data/catalogue';
import type { ModuleRecord } from '../../data/types';
import { known_currency, shown_money } from '../../money/currency_display';
import { collection_task_for_invoice, find_collection_task } from '../payment_ledger/collection_tasks';
import { is_invoice_overdue } from '../payment_ledger/ledger_steps';
import { PaymentModal } from '../payment_ledger/PaymentModal';
import { payment_notice, reversal_notice } from '../payment_ledger/payment_view';
import { record_invoice_payment, reverse_invoice_payment } from '../payment_ledger/record_payment';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import type { CollectionsLedger } from './CollectionsPanel';

interface LedgerPaymentDialogProps {
  invoice: ModuleRecord;
  onClose: () => void;
  onDone: (notice: string) => void;
}

/** The payment dialog of one invoice, shown once the business's currency is read. */
function LedgerPaymentDialog({ invoice, onClose, onDone }: LedgerPaymentDialogProps) {
  const currency = use_workspace_currency(invoice.workspace_id);
  const code = known_currency(currency);
  if (!code) return null;
  const money = (amount: number) => shown_money(amount, currency);
  return (
    <PaymentModal
      invoice={parse_record_data(invoice.data_json)}
      currency={code}
      onClose={onClose}
      onSave={async (payment) => {
        const result = await record_invoice_payment(invoice.workspace_id, invoice, payment);
        onDone(payment_notice(result.data, result.completedTasks, money));
      }}
      onReverse={async (payment_id, reversal) => {
        const result = await reverse_invoice_payment(invoice.workspace_id, invoice, payment_id, reversal);
        onDone(reversal_notice(result.data, result.reopenedTasks, money));
      }}
    />
  );
}

export const invoice_ledger: CollectionsLedger = {
  is_overdue: is_invoice_overdue,
  find_open_task: find_collection_task,
  build_task: collection_task_for_invoice,
  renderPayment: (props) => <LedgerPaymentDialog key={props.invoice.id} {...props} />,
};
