// The collections desk of the reports page: invoices with money still to collect or with
// payment history, the payment dialog of each, owner follow-up tasks and reminder drafts.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { find_module_records, get_module_record } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { failure_message } from '../../ui';
import { save_new_record, store_new_record_under, type CreateAttempt } from '../../shell/records/record_saves';
import { payment_button_label } from '../payment_ledger/payment_state';
import { shown_currency_code, shown_money, known_currency } from '../../money/currency_display';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { collection_message_draft, type CollectionMessageDraft } from '../reports/collection_message';
import {
  FOLLOW_UP_FAILED_MESSAGE,
  MORE_INVOICES_LINE,
  create_collection_follow_up,
  read_collections_desk,
  type CollectionInvoice,
  type CollectionsDesk,
  type FollowUpRules,
} from '../reports/collections';
import { count_text } from '../reports/report_view';
import { CollectionMessageDialog } from './CollectionMessageDialog';

/** What the panel needs of the payment ledger. */
export interface CollectionsLedger extends FollowUpRules {
  is_overdue: (invoice: RecordData, now: Date) => boolean;
  /** The payment dialog of an invoice; `onDone` with the notice to show after a payment or reversal. */
  renderPayment: (props: { invoice: ModuleRecord; onClose: () => void; onDone: (notice: string) => void }) => ReactNode;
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
  const [paying, set_paying] = useState<ModuleRecord | null>(null);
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
          if (current && found) set_paying(found);
        },
        () => undefined,
      )
      .finally(onFocusHandled);
    return () => {
      current = false;
    };
  }, [focusInvoiceId, ready, onFocusHandled, workspace.id]);

  const changed = async (text: string) => {
    set_notice(text);
    set_paying(null);
    await load();
    onUpdated();
  };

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

  const money = (amount: number) => shown_money(amount, currency);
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
                      <button type="button" className="button-ghost" onClick={() => set_paying(entry.record)}>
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
            invoice: paying,
            onClose: () => set_paying(null),
            onDone: (text) => void changed(text),
          })
        : null}
      {draft ? <CollectionMessageDialog draft={draft} onClose={() => set_draft(null)} /> : null}
    </section>
  );
}
