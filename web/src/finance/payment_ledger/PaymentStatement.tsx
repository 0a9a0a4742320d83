import { createPortal } from 'react-dom';
import type { RecordData } from '../../data/types';
import { use_print_layer } from '../../ui';
import type { CurrencyCode } from '../../money/currency';
import { format_money } from '../../money/money_format';
import '../pdf/financial_document.css';
import './payments.css';
import { invoice_payment_state } from './payment_state';
import { PaymentFigures } from './PaymentFigures';
import { shown_entry_date, statement_rows } from './payment_view';

export interface PaymentStatementProps {
  invoice: RecordData;
  currency: CurrencyCode;
  onClose: () => void;
}

const text = (data: RecordData, key: string): string => (typeof data[key] === 'string' ? data[key].trim() : '');

/**
 * The customer's copy of an invoice's payment activity, ready to print: a toolbar that never
 * prints above the statement, which is all that prints. Notes and reversal reasons stay out.
 */
export function PaymentStatement({ invoice, currency, onClose }: PaymentStatementProps) {
  const { layer, toolbar } = use_print_layer(onClose);
  const money = (amount: number) => format_money(amount, currency);
  const state = invoice_payment_state(invoice);
  const rows = statement_rows(invoice);
  const number = text(invoice, 'number') || 'Invoice';

  return createPortal(
    <div
      className="financial-document-layer"
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-label="Payment Statement"
    >
      <div className="financial-document-toolbar no-payment-statement-print" ref={toolbar}>
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
        <button type="button" className="button-primary" onClick={() => window.print()}>
          Print / Save PDF
        </button>
      </div>
      <article className="financial-document invoice-payment-statement" data-testid="payment-statement">
        <header className="financial-document-head">
          <div>
            <p className="eyebrow">OSTRABEL</p>
            <h1>Payment Statement</h1>
          </div>
          <div className="financial-document-title">
            <h2>{number}</h2>
            <p className="muted">{`${text(invoice, 'status') || 'Open'} · ${currency}`}</p>
          </div>
        </header>
        <section className="financial-document-parties">
          <div>
            <h3>CUSTOMER</h3>
            <p>{text(invoice, 'customer') || 'Customer'}</p>
          </div>
          <div>
            <h3>INVOICE</h3>
            <p>{number}</p>
            {text(invoice, 'due_date') ? <p>{`Due ${shown_entry_date(text(invoice, 'due_date'))}`}</p> : null}
          </div>
        </section>
        <PaymentFigures
          state={state}
          currency={currency}
          className="financial-document-totals payment-statement-totals"
        />
        <div className="payment-statement-heading">
          <h3>PAYMENT ACTIVITY</h3>
          <span className="muted">Customer copy</span>
        </div>
        {rows.length === 0 ? (
          <p>No payment activity has been recorded for this invoice.</p>
        ) : (
          <table className="financial-document-items">
            <thead>
              <tr>
                <th scope="col">Date</th>
                <th scope="col">Activity</th>
                <th scope="col">Reference</th>
                <th scope="col">Amount</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row, index) => (
                <tr key={`${index}-${row.key}`}>
                  <td>{row.key === 'prior' && index === 0 ? row.date : shown_entry_date(row.date)}</td>
                  <td>{row.activity}</td>
                  <td>{row.reference}</td>
                  <td>{money(row.amount)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <footer className="financial-document-footer">
          <p>Thank you for your business.</p>
          <p className="muted">Payment activity summary generated locally with Ostrabel.</p>
        </footer>
      </article>
    </div>,
    document.body,
  );
}
