// The open supplier bill: its figures, the actions it allows, and its payments, credit notes,
// refunds and credit applications with their corrections.
import { format_minor_money } from '../../money/money_format';
import { bill_can_void, bill_figures_line, PAYMENT_METHODS, type ShownBill } from '../supplier_bill_texts';
import { supplier_bill_due_minor, supplier_credit_owed_minor, type BillAction } from '../supplier_bills';
import { shown_date } from './shown_dates';

export interface BillEntry {
  id: string;
  amount_minor: number;
  status: string;
  payment_date?: string;
  credit_date?: string;
  refund_date?: string;
  transfer_date?: string;
  method?: string;
  reference?: string;
  reason?: string;
  reversal_reason?: string;
  source_bill_id?: string;
  target_bill_id?: string;
  target_version?: number;
  source_invoice?: string;
  target_invoice?: string;
}

export interface BillDetail {
  bill: ShownBill;
  payments: BillEntry[];
  credits: BillEntry[];
  refunds: BillEntry[];
  transfers: BillEntry[];
  canManage: boolean;
}

export interface SupplierBillDetailProps {
  detail: BillDetail;
  today: string;
  writable: boolean;
  busy: boolean;
  /** Opens the form of an action; `entry` is the record a correction is about. */
  onAction: (action: BillAction, entry?: BillEntry) => void;
  onOpenBill: (bill_id: string) => void;
}

const method_name = (id: string | undefined) => PAYMENT_METHODS.find(([key]) => key === id)?.[1] ?? id ?? '';

const joined = (...parts: (string | undefined)[]) => parts.filter((part) => part).join(' · ');

export function SupplierBillDetail({ detail, today, writable, busy, onAction, onOpenBill }: SupplierBillDetailProps) {
  const { bill } = detail;
  const money = (minor: number) => format_minor_money(minor, bill.currency);
  const open = bill.status === 'open';
  const owed = supplier_credit_owed_minor(bill);
  const action = (label: string, name: BillAction, enabled: boolean) => (
    <button type="button" className="button-ghost" disabled={!writable || !enabled} onClick={() => onAction(name)}>
      {label}
    </button>
  );
  const correct = (label: string, name: BillAction, entry: BillEntry) => (
    <button type="button" className="button-ghost" disabled={!writable} onClick={() => onAction(name, entry)}>
      {label}
    </button>
  );
  const correction = (entry: BillEntry) =>
    entry.reversal_reason ? <p className="muted">Correction: {entry.reversal_reason}</p> : null;
  return (
    <section className="receiving-line" aria-label="Open bill">
      <h4>
        {bill.invoice_number} · {bill.supplier_name ?? ''}
      </h4>
      <p>
        {bill.order_number ?? ''} · invoice date {shown_date(bill.invoice_date)} · due {shown_date(bill.due_date)}
      </p>
      <p>{bill_figures_line(bill, today)}</p>
      {owed > 0 ? (
        <p className="alert alert-warning">
          {money(owed)} owed back by this supplier. Record a refund already received or apply available credit to
          another bill with this supplier’s agreement.
        </p>
      ) : null}
      {bill.notes ? <p>{bill.notes}</p> : null}
      {bill.status === 'void' ? <p>Voided: {bill.void_reason ?? ''}</p> : null}
      {open ? (
        <div className="button-row">
          {action('Record payment already made', 'record_payment', supplier_bill_due_minor(bill) > 0)}
          {action('Record supplier credit', 'record_credit', (bill.credited_minor ?? 0) < bill.total_minor)}
          {action('Record refund received', 'record_refund', owed > 0)}
          {action('Apply credit to another bill', 'transfer_credit', owed > 0)}
          {action('Void bill', 'void_bill', bill_can_void(bill))}
        </div>
      ) : null}

      <h5>Recorded payment history</h5>
      {detail.payments.length === 0 ? <p className="muted">No payments recorded.</p> : null}
      <ul className="supplier-records">
        {detail.payments.map((entry) => (
          <li key={entry.id}>
            <strong>
              {money(entry.amount_minor)} · {entry.status === 'recorded' ? 'Recorded' : 'Reversed record'}
            </strong>
            <p>{joined(shown_date(entry.payment_date), method_name(entry.method), entry.reference)}</p>
            {correction(entry)}
            {entry.status === 'recorded' ? correct('Correct payment record', 'reverse_payment', entry) : null}
          </li>
        ))}
      </ul>

      <h5>Supplier credit notes</h5>
      {detail.credits.length === 0 ? <p className="muted">No supplier credits recorded.</p> : null}
      <ul className="supplier-records">
        {detail.credits.map((entry) => (
          <li key={entry.id}>
            <strong>
              {money(entry.amount_minor)} · {entry.status === 'recorded' ? 'Credit applied' : 'Credit reversed'}
            </strong>
            <p>{joined(shown_date(entry.credit_date), entry.reference, entry.reason)}</p>
            {correction(entry)}
            {entry.status === 'recorded' && open ? correct('Correct credit record', 'reverse_credit', entry) : null}
          </li>
        ))}
      </ul>

      <h5>Supplier refunds received</h5>
      {detail.refunds.length === 0 ? <p className="muted">No supplier refunds recorded.</p> : null}
      <ul className="supplier-records">
        {detail.refunds.map((entry) => (
          <li key={entry.id}>
            <strong>
              {money(entry.amount_minor)} ·{' '}
              {entry.status === 'recorded' ? 'Refund received (recorded)' : 'Refund record reversed'}
            </strong>
            <p>{joined(shown_date(entry.refund_date), method_name(entry.method), entry.reference)}</p>
            {correction(entry)}
            {entry.status === 'recorded' ? correct('Correct refund record', 'reverse_refund', entry) : null}
          </li>
        ))}
      </ul>

      <h5>Credit applications between bills</h5>
      {detail.transfers.length === 0 ? <p className="muted">No credit applications recorded.</p> : null}
      <ul className="supplier-records">
        {detail.transfers.map((entry) => (
          <li key={entry.id}>
            <strong>
              {money(entry.amount_minor)} · {entry.source_invoice ?? ''} → {entry.target_invoice ?? ''} ·{' '}
              {entry.status === 'recorded' ? 'Applied' : 'Reversed'}
            </strong>
            <p>{joined(shown_date(entry.transfer_date), entry.reference)}</p>
            {correction(entry)}
            {entry.status === 'recorded' && entry.source_bill_id === bill.id
              ? correct('Correct credit application', 'reverse_transfer', entry)
              : null}
            {entry.status === 'recorded' && entry.target_bill_id === bill.id && entry.source_bill_id ? (
              <button
                type="button"
                className="button-ghost"
                disabled={busy}
                onClick={() => onOpenBill(entry.source_bill_id ?? '')}
              >
                Open source bill
              </button>
            ) : null}
          </li>
        ))}
      </ul>
    </section>
  );
}
