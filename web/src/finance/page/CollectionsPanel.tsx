// The collections desk of the reports page: invoices with money still to collect or with
// payment history, the payment dialog of each, owner follow-up tasks and reminder drafts.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { find_module_records, get_module_record } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { failure_message } from '../../ui';
import { save_new_record, store_new_record_under, type CreateAttempt } from '../../shell/records/record_saves';
import { to_record_row } from '../../shell/records/record_rows';
import { use_save_follow_ups } from '../../shell/records/use_save_follow_ups';
import { payment_button_label } from '../payment_ledger/payment_state';
import type { PaymentRetry } from '../payment_ledger/PaymentModal';
import type { PaymentRequest, ReversalRequest } from '../payment_ledger/record_payment';
import { use_payment_presses } from '../payment_ledger/use_payment_presses';
import { shown_currency_code, shown_money, known_currency } from '../../money/currency_display';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { collection_message_draft, type CollectionMessageDraft } from '../reports/collection_message';
import {
  FOLLOW_UP_FAILED_MESSAGE,
  MORE_INVOICES_LINE,
  create_collection_follow_up,
  desk_with_invoice,
  read_collections_desk,
  type CollectionInvoice,
  type CollectionsDesk,
  type FollowUpRules,
} from '../reports/collections';
import { count_text } from '../reports/report_view';
import { CollectionMessageDialog } from './CollectionMessageDialog';

/** The payment dialog of an invoice as the panel read it, with a press to finish. */
export interface LedgerPaymentProps {
  invoice: ModuleRecord;
  retry?: PaymentRetry;
  onClose: () => void;
  /** Records a payment; rejects with the sentence to show. */
  onSave: (payment: PaymentRequest) => Promise<void>;
  /** Reverses one payment; rejects with the sentence to show. */
  onReverse: (payment_id: string, reversal: ReversalRequest) => Promise<void>;
}

/** What the panel needs of the payment ledger. */
export interface CollectionsLedger extends FollowUpRules {
  is_overdue: (invoice: RecordData, now: Date) => boolean;
  renderPayment: (props: LedgerPaymentProps) => ReactNode;
}

export interface CollectionsPanelProps {
  workspace: Workspace;
  onUpdated: () => void;
  focusInvoiceId: string | null;
  onFocusHandled: () => void;
  ledger: CollectionsLedger;
}

type Loaded =
  | { status: 'loading' }
  | { status: 'ready'; desk: CollectionsDesk; tasks: ModuleRecord[] }
  | { status: 'failed'; message: string };

export function CollectionsPanel({
  workspace,
  onUpdated,
  focusInvoiceId,
  onFocusHandled,
  ledger,
}: CollectionsPanelProps) {
  const currency = use_workspace_currency(workspace.id);
  const [loaded, set_loaded] = useState<Loaded>({ status: 'loading' });
  // The invoice whose payment dialog is open, as the panel read it, and a press to finish.
  const [paying, set_paying] = useState<{ invoice: ModuleRecord; retry?: PaymentRetry } | null>(null);
  const [draft, set_draft] = useState<CollectionMessageDraft | null>(null);
  const [notice, set_notice] = useState('');

  const load = useCallback(async () => {
    try {
      const [desk, tasks] = await Promise.all([
        read_collections_desk(workspace.id, new Date()),
        find_module_records(workspace.id, 'tasks', [{ collection_task: 'true' }]),
      ]);
      set_loaded({ status: 'ready', desk, tasks });
    } catch (error) {
      set_loaded({ status: 'failed', message: failure_message(error, 'Could not load invoice balances.') });
    }
  }, [workspace.id]);

  useEffect(() => {
    void load();
  }, [load]);

  const view = loaded.status === 'ready' ? loaded.desk : null;

  // A request to open an invoice's dialog is served once the invoices are loaded, found or not.
  const served = useRef<string | null>(null);
  const ready = loaded.status === 'ready';
  useEffect(() => {
    if (focusInvoiceId === null) served.current = null;
    if (focusInvoiceId === null || served.current === focusInvoiceId || !ready) return;
    served.current = focusInvoiceId;
    let current = true;
    get_module_record(workspace.id, 'invoices', focusInvoiceId)
      .then(
        (found) => {
          if (current && found) set_paying({ invoice: found });
        },
        () => undefined,
      )
      .finally(onFocusHandled);
    return () => {
      current = false;
    };
  }, [focusInvoiceId, ready, onFocusHandled, workspace.id]);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A payment or reversal: the dialog closes and the invoice's row shows it as its write stored
  // it, with the notice; after its follow-up the desk is read again and the page is told.
  const follow_ups = use_save_follow_ups(mounted, async () => {
    await load();
    if (mounted.current) onUpdated();
  });
  const money = (amount: number) => shown_money(amount, currency);
  const presses = use_payment_presses(follow_ups, mounted, money, {
    written: (record, text) => {
      set_paying(null);
      set_notice(text);
      set_loaded((shown) =>
        shown.status === 'ready' ? { ...shown, desk: desk_with_invoice(shown.desk, record, new Date()) } : shown,
      );
    },
    followed: (first, text) => set_notice((shown) => (shown === first ? text : shown)),
    failed: (invoice, retry) => {
      set_notice('');
      set_paying({ invoice, retry });
    },
  });
  // The dialog of an invoice whose follow-up runs opens once that has finished, on the invoice as stored then.
  const open_payment = (invoice: ModuleRecord) =>
    follow_ups.when_settled(
      to_record_row(invoice),
      () => mounted.current,
      (row) => set_paying({ invoice: row.record }),
      (error) => set_notice(failure_message(error, 'Please retry.')),
    );

  const follow_up = async (entry: CollectionInvoice) => {
    try {
      const outcome = await create_collection_follow_up(workspace.id, entry.record, ledger, async (data, id) => {
        const attempt: CreateAttempt = { id: 0, record: null };
        const stored = await store_new_record_under(workspace.id, 'tasks', attempt, data, id);
        if (stored.created) await save_new_record(workspace.id, 'tasks', attempt, data, () => true);
        return stored;
      });
      set_notice(outcome.message);
      if (outcome.created) {
        await load();
        onUpdated();
      }
    } catch (error) {
      set_notice(failure_message(error, FOLLOW_UP_FAILED_MESSAGE));
    }
  };

  const open_draft = (entry: CollectionInvoice) => {
    const code = known_currency(currency);
    if (code === null) return;
    try {
      set_draft(collection_message_draft(entry.data, workspace.name, new Date(), code, ledger.is_overdue));
    } catch (error) {
      set_notice(failure_message(error));
    }
  };

  const tasks = loaded.status === 'ready' ? loaded.tasks : [];

  return (
    <section className="card reports-collections" aria-label="Collections">
      <div className="reports-section-head">
        <div>
          <p className="eyebrow">COLLECTIONS + PAYMENTS</p>
          <h2>Collect and record money received</h2>
          <p className="muted">
            Log payments received outside Ostrabel, create owner follow-ups, or draft a customer reminder for overdue
            invoices. Drafts are reviewed and copied by the owner; Ostrabel does not send them automatically.
          </p>
        </div>
        {view ? (
          <div className="reports-collectable">
            <span className="stat-label">Collectable</span>
            <strong>{money(view.collectableTotal)}</strong>
            <span className="muted">{`${count_text(view.collectableCount, 'open invoice', 'open invoices')} · ${shown_currency_code(currency)}`}</span>
          </div>
        ) : null}
      </div>
      {notice ? <p role="status">{notice}</p> : null}
      {loaded.status === 'loading' ? <p className="muted">Loading invoice balances…</p> : null}
      {loaded.status === 'failed' ? (
        <p className="alert" role="alert">
          {loaded.message}
        </p>
      ) : null}
      {view && view.shown.length === 0 ? (
        <div>
          <strong>No payment activity yet.</strong>
          <p className="muted">Invoices with a collectable balance or recorded payment history will appear here.</p>
        </div>
      ) : null}
      {view && view.shown.length > 0 ? (
        <table className="data-table">
          <thead>
            <tr>
              {['Invoice', 'Customer', 'Status', 'Due', 'Total', 'Paid', 'Balance', 'Actions'].map((label) => (
                <th key={label} scope="col">
                  {label}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {view.shown.map((entry) => {
              const label = payment_button_label(entry.data);
              const has_task = ledger.find_open_task(tasks, entry.record.id) !== null;
              const number = String(entry.data.number ?? '').trim() || 'Invoice';
              return (
                <tr key={entry.record.id}>
                  <td>{number}</td>
                  <td>{String(entry.data.customer ?? '').trim() || '—'}</td>
                  <td>{String(entry.data.status ?? '').trim() || '—'}</td>
                  <td>{entry.dueDate || '—'}</td>
                  <td>{money(entry.total)}</td>
                  <td>{money(entry.paid)}</td>
                  <td>{money(entry.balance)}</td>
                  <td className="row-actions">
                    {label ? (
                      <button type="button" className="button-ghost" onClick={() => open_payment(entry.record)}>
                        {label}
                      </button>
                    ) : null}
                    {entry.overdue ? (
                      <>
                        <button
                          type="button"
                          className="button-ghost"
                          disabled={known_currency(currency) === null}
                          onClick={() => open_draft(entry)}
                        >
                          Draft message
                        </button>
                        <button
                          type="button"
                          className="button-ghost"
                          disabled={has_task}
                          onClick={() => void follow_up(entry)}
                        >
                          {has_task ? 'Follow-up created' : 'Create follow-up'}
                        </button>
                      </>
                    ) : null}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      ) : null}
      {view?.more ? <p className="muted">{MORE_INVOICES_LINE}</p> : null}
      {paying
        ? ledger.renderPayment({
            invoice: paying.invoice,
            retry: paying.retry,
            onClose: () => set_paying(null),
            onSave: (payment) => presses.pay(paying.invoice, payment),
            onReverse: (payment_id, reversal) => presses.reverse(paying.invoice, payment_id, reversal),
          })
        : null}
      {draft ? <CollectionMessageDialog draft={draft} onClose={() => set_draft(null)} /> : null}
    </section>
  );
}
