import { useMemo, useState, type FormEvent } from 'react';
import { local_date_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { Field, Modal, failure_message } from '../../ui';
import { cents_text, to_cents } from '../../money/cents';
import type { CurrencyCode } from '../../money/currency';
import { format_money } from '../../money/money_format';
import { DEFAULT_PAYMENT_METHOD, invoice_payment_methods } from './ledger_steps';
import { parse_payment_history, type PaymentHistoryEntry } from './payment_history';
import { invoice_payment_state } from './payment_state';
import { PaymentFigures } from './PaymentFigures';
import { entry_amount, history_counts, history_lines, NO_ENTRIES_TEXT, shown_entry_date } from './payment_view';
import { PaymentStatement } from './PaymentStatement';
import type { PaymentRequest, ReversalRequest } from './record_payment';
import './payments.css';

export interface PaymentModalProps {
  invoice: RecordData;
  currency: CurrencyCode;
  onClose: () => void;
  /** Records the payment; rejects with the sentence to show. */
  onSave: (payment: PaymentRequest) => Promise<void>;
  /** Reverses one payment; rejects with the sentence to show. */
  onReverse: (payment_id: string, reversal: ReversalRequest) => Promise<void>;
}

interface PaymentForm {
  amount: string;
  date: string;
  method: string;
  reference: string;
  note: string;
}

interface ReversalForm extends ReversalRequest {
  payment: PaymentHistoryEntry;
}

const text = (data: RecordData, key: string): string => (typeof data[key] === 'string' ? data[key].trim() : '');

/**
 * The payments of one invoice: the form that records a verified payment (its operation id fixed
 * for as long as the dialog is open, so a press repeated after a failure repeats the same
 * operation), the ledger history with its reversals, and the customer statement.
 */
export function PaymentModal({ invoice, currency, onClose, onSave, onReverse }: PaymentModalProps) {
  const state = invoice_payment_state(invoice);
  const entries = useMemo(() => parse_payment_history(invoice.payment_history), [invoice.payment_history]);
  const lines = useMemo(() => history_lines(entries), [entries]);
  const money = (amount: number) => format_money(amount, currency);
  const [operation_id] = useState(() => crypto.randomUUID());
  const [form, set_form] = useState<PaymentForm>(() => ({
    amount: cents_text(to_cents(state.balance)),
    date: local_date_text(),
    method: DEFAULT_PAYMENT_METHOD,
    reference: '',
    note: '',
  }));
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState('');
  const [reversal, set_reversal] = useState<ReversalForm | null>(null);
  const [reversal_error, set_reversal_error] = useState('');
  const [reversing, set_reversing] = useState(false);
  const [statement, set_statement] = useState(false);

  const update = (key: keyof PaymentForm) => (value: string) => set_form((current) => ({ ...current, [key]: value }));

  const record = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    set_busy(true);
    set_error('');
    try {
      await onSave({ ...form, operationId: operation_id, currency });
    } catch (failure) {
      set_error(failure_message(failure, 'Could not record payment.'));
      set_busy(false);
    }
  };

  const reverse = async (event: FormEvent) => {
    event.preventDefault();
    if (!reversal || reversing) return;
    set_reversing(true);
    set_reversal_error('');
    try {
      await onReverse(reversal.payment.id, {
        operationId: reversal.operationId,
        date: reversal.date,
        reason: reversal.reason,
      });
    } catch (failure) {
      set_reversal_error(failure_message(failure, 'Could not reverse this payment.'));
      set_reversing(false);
    }
  };

  const start_reversal = (payment: PaymentHistoryEntry) => {
    set_reversal_error('');
    set_reversal({ payment, operationId: crypto.randomUUID(), date: local_date_text(), reason: '' });
  };

  const title = `${text(invoice, 'number') || 'Invoice'} · ${text(invoice, 'customer') || 'Customer'}`;
  return (
    <Modal
      title={title}
      eyebrow="PAYMENTS + AUDIT TRAIL"
      onClose={onClose}
      locked={busy || reversing}
      cardClassName="payment-modal"
    >
      <PaymentFigures state={state} currency={currency} className="payment-strip" />

      {state.allowed ? (
        <form className="payment-form" onSubmit={(event) => void record(event)}>
          <Field label="Payment amount">
            {(id) => (
              <input
                id={id}
                type="number"
                min="0.01"
                max={cents_text(to_cents(state.balance))}
                step="0.01"
                required
                value={form.amount}
                onChange={(event) => update('amount')(event.target.value)}
              />
            )}
          </Field>
          <Field label="Payment date">
            {(id) => (
              <input
                id={id}
                type="date"
                required
                value={form.date}
                onChange={(event) => update('date')(event.target.value)}
              />
            )}
          </Field>
          <Field label="Method">
            {(id) => (
              <select id={id} value={form.method} onChange={(event) => update('method')(event.target.value)}>
                {invoice_payment_methods.map((method) => (
                  <option key={method}>{method}</option>
                ))}
              </select>
            )}
          </Field>
          <p className="muted payment-form-wide">
            Record only payments you have verified as received. No connection is required. Ostrabel records an external
            payment; it does not process, transfer, refund, or automatically verify the money.
          </p>
          <Field label="Reference / confirmation">
            {(id) => (
              <input
                id={id}
                value={form.reference}
                placeholder="Optional check #, ACH reference, receipt ID..."
                onChange={(event) => update('reference')(event.target.value)}
              />
            )}
          </Field>
          <Field label="Note">
            {(id) => (
              <input
                id={id}
                value={form.note}
                placeholder="Optional internal note"
                onChange={(event) => update('note')(event.target.value)}
              />
            )}
          </Field>
          {error ? (
            <p className="alert payment-form-wide" role="alert">
              {error}
            </p>
          ) : null}
          <div className="button-row form-actions payment-form-wide">
            <button type="button" className="button-ghost" onClick={onClose} disabled={busy}>
              Cancel
            </button>
            <button type="submit" className="button-primary" disabled={busy}>
              {busy ? 'Recording…' : 'Record payment'}
            </button>
          </div>
        </form>
      ) : (
        <div className="payment-closed">
          <p>
            <strong>No remaining balance to record.</strong>
          </p>
          <p className="muted">
            Use the payment history below if an entry was recorded by mistake. Reversing an entry does not move money;
            it corrects Ostrabel records and preserves the audit trail.
          </p>
        </div>
      )}

      {reversal ? (
        <form className="payment-reversal" onSubmit={(event) => void reverse(event)} aria-label="Correct payment entry">
          <p className="eyebrow">CORRECT PAYMENT ENTRY</p>
          <h3>{`Reverse ${money(entry_amount(reversal.payment))} · ${reversal.payment.method}`}</h3>
          <p className="muted">
            This keeps the original payment in history and adds a reversal entry. It does not refund or move money.
          </p>
          <Field label="Reversal date">
            {(id) => (
              <input
                id={id}
                type="date"
                required
                value={reversal.date}
                onChange={(event) => set_reversal({ ...reversal, date: event.target.value })}
              />
            )}
          </Field>
          <Field label="Reason">
            {(id) => (
              <textarea
                id={id}
                required
                rows={2}
                value={reversal.reason}
                placeholder="Required: explain why this payment entry is being corrected"
                onChange={(event) => set_reversal({ ...reversal, reason: event.target.value })}
              />
            )}
          </Field>
          {reversal_error ? (
            <p className="alert" role="alert">
              {reversal_error}
            </p>
          ) : null}
          <div className="button-row form-actions">
            <button type="button" className="button-ghost" onClick={() => set_reversal(null)} disabled={reversing}>
              Cancel reversal
            </button>
            <button type="submit" className="button-primary" disabled={reversing}>
              {reversing ? 'Reversing…' : 'Confirm reversal'}
            </button>
          </div>
        </form>
      ) : null}

      <section className="payment-history" aria-label="Recorded payment history">
        <header>
          <h3>Recorded payment history</h3>
          <span className="muted">{history_counts(entries)}</span>
        </header>
        {lines.length === 0 ? (
          <p className="muted">{NO_ENTRIES_TEXT}</p>
        ) : (
          <ul>
            {lines.map((line, index) => (
              <li
                key={`${index}-${line.entry.id}`}
                className={line.entry.kind === 'reversal' ? 'is-reversal' : undefined}
              >
                <div>
                  <strong>{`${shown_entry_date(line.entry.date)} · ${line.activity}`}</strong>
                  {line.reference ? <span className="muted">{line.reference}</span> : null}
                  {line.detail ? <span className="muted">{line.detail}</span> : null}
                </div>
                <span className="payment-amount">
                  {line.amount < 0 ? `−${money(-line.amount)}` : money(line.amount)}
                </span>
                {line.entry.kind === 'payment' ? (
                  line.reversed ? (
                    <span className="badge">Reversed</span>
                  ) : (
                    <button type="button" className="button-ghost" onClick={() => start_reversal(line.entry)}>
                      Reverse entry
                    </button>
                  )
                ) : null}
              </li>
            ))}
          </ul>
        )}
      </section>

      {state.paid > 0 || entries.length > 0 ? (
        <section className="payment-statement-offer">
          <div>
            <h3>Customer payment statement</h3>
            <p className="muted">
              Print or save a customer-safe payment history without internal notes or adjustment reasons.
            </p>
          </div>
          <button type="button" className="button-ghost" onClick={() => set_statement(true)}>
            Open statement
          </button>
        </section>
      ) : null}
      {statement ? (
        <PaymentStatement invoice={invoice} currency={currency} onClose={() => set_statement(false)} />
      ) : null}
    </Modal>
  );
}
