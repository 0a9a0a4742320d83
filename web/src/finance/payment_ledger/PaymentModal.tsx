import { useMemo, useState, type FormEvent } from 'react';
import { local_date_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import { Field, Modal, use_record_draft } from '../../ui';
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
  /** A press whose follow-up failed after its entry was stored, opened again: its form and why. */
  retry?: PaymentRetry;
}

/** A payment or reversal to press again, as it was entered, with the sentence to show. */
export type PaymentRetry =
  | { kind: 'payment'; payment: PaymentRequest; error: string }
  | { kind: 'reversal'; payment_id: string; reversal: ReversalRequest; error: string };

export const PAYMENT_FAILED = 'Could not record payment.';
export const REVERSAL_FAILED = 'Could not reverse this payment.';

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

/** The reversal form a retry opens again, on the payment it reverses; none when that is not in the history. */
function reversal_to_retry(
  retry: PaymentRetry | undefined,
  entries: readonly PaymentHistoryEntry[],
): ReversalForm | null {
  if (retry?.kind !== 'reversal') return null;
  const payment = entries.find((entry) => entry.kind === 'payment' && entry.id === retry.payment_id);
  if (!payment) return null;
  const { operationId, date, reason } = retry.reversal;
  return { payment, operationId: operationId ?? crypto.randomUUID(), date, reason };
}

/**
 * The payments of one invoice: the form that records a verified payment (its operation id fixed
 * for as long as the dialog is open, so a press repeated after a failure repeats the same
 * operation), the ledger history with its reversals, and the customer statement. A press changes
 * nothing on the screen until its outcome unless it takes long (then the dialog says so), and the
 * dialog holds from the press on.
 */
export function PaymentModal({ invoice, currency, onClose, onSave, onReverse, retry }: PaymentModalProps) {
  const state = invoice_payment_state(invoice);
  const entries = useMemo(() => parse_payment_history(invoice.payment_history), [invoice.payment_history]);
  const lines = useMemo(() => history_lines(entries), [entries]);
  const money = (amount: number) => format_money(amount, currency);
  const retried = retry?.kind === 'payment' ? retry.payment : null;
  const [operation_id] = useState(() => retried?.operationId ?? crypto.randomUUID());
  const payment = use_record_draft<PaymentForm>(
    () => ({
      amount: retried?.amount ?? cents_text(to_cents(state.balance)),
      date: retried?.date ?? local_date_text(),
      method: retried?.method ?? DEFAULT_PAYMENT_METHOD,
      reference: retried?.reference ?? '',
      note: retried?.note ?? '',
    }),
    PAYMENT_FAILED,
    retry?.kind === 'payment' ? retry.error : '',
  );
  const reversing = use_record_draft<ReversalForm | null>(
    () => reversal_to_retry(retry, entries),
    REVERSAL_FAILED,
    retry?.kind === 'reversal' ? retry.error : '',
  );
  const form = payment.draft;
  const reversal = reversing.draft;
  const set_reversal = reversing.set_draft;
  const [statement, set_statement] = useState(false);

  const update = (key: keyof PaymentForm) => payment.field(key);
  const busy = () => payment.is_saving() || reversing.is_saving();
  const close = () => {
    if (!busy()) onClose();
  };

  const record = (event: FormEvent) => {
    event.preventDefault();
    if (busy()) return;
    void payment.save(() => onSave({ ...form, operationId: operation_id, currency }));
  };

  const reverse = (event: FormEvent) => {
    event.preventDefault();
    if (!reversal || busy()) return;
    void reversing.save(() =>
      onReverse(reversal.payment.id, {
        operationId: reversal.operationId,
        date: reversal.date,
        reason: reversal.reason,
      }),
    );
  };

  const start_reversal = (entry: PaymentHistoryEntry) => {
    if (busy()) return;
    reversing.refuse('');
    set_reversal({ payment: entry, operationId: crypto.randomUUID(), date: local_date_text(), reason: '' });
  };

  const title = `${text(invoice, 'number') || 'Invoice'} · ${text(invoice, 'customer') || 'Customer'}`;
  return (
    <Modal
      title={title}
      eyebrow="PAYMENTS + AUDIT TRAIL"
      onClose={close}
      locked={payment.saving || reversing.saving}
      cardClassName="payment-modal"
    >
      <PaymentFigures state={state} currency={currency} className="payment-strip" />

      {state.allowed ? (
        <form className="payment-form" onSubmit={record}>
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
          {payment.error ? (
            <p className="alert payment-form-wide" role="alert">
              {payment.error}
            </p>
          ) : null}
          <div className="button-row form-actions payment-form-wide">
            <button type="button" className="button-ghost" onClick={close} disabled={payment.saving}>
              Cancel
            </button>
            <button type="submit" className="button-primary" disabled={payment.saving}>
              {payment.saving ? 'Recording…' : 'Record payment'}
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
        <form className="payment-reversal" onSubmit={reverse} aria-label="Correct payment entry">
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
          {reversing.error ? (
            <p className="alert" role="alert">
              {reversing.error}
            </p>
          ) : null}
          <div className="button-row form-actions">
            <button
              type="button"
              className="button-ghost"
              onClick={() => {
                if (!reversing.is_saving()) set_reversal(null);
              }}
              disabled={reversing.saving}
            >
              Cancel reversal
            </button>
            <button type="submit" className="button-primary" disabled={reversing.saving}>
              {reversing.saving ? 'Reversing…' : 'Confirm reversal'}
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
