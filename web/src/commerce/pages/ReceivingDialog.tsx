// Receiving one delivery of a purchase order in shared mode: the order's balances as the hosted
// service reads them, the receipt entered line by line, and the saved request that keeps a
// receipt until the server confirms it posted (or was cancelled).
import { useState } from 'react';
import { call_purchase_command, merge_cloud_rows } from '../../account/cloud/hosted_commands';
import { current_session } from '../../account/session/operations';
import type { ModuleRecord } from '../../data/types';
import { InputField, RecordDialog, TextAreaField, failure_message } from '../../ui';
import {
  build_receipt_request,
  line_balance_text,
  order_closed,
  order_heading,
  parse_saved_receipt,
  receipt_confirmed,
  receipt_key,
  receipt_line_text,
  receipt_outcome_message,
  supplier_line_text,
  RECEIPT_NOT_CONFIRMED,
  type LineEntry,
  type ReceiptRequest,
  type ReceivingState,
} from '../receiving_request';
import { use_outbox_dialog } from './use_outbox_dialog';
import './stock_pages.css';

export const RECEIVING_SIGN_IN = 'Sign in to receive stock into your shared business.';
const ACCOUNT_CHANGED = 'Your account changed. Close and reopen Purchase Orders.';
const CHANGED_IN_TAB = 'This receipt changed in another tab. Close and reopen it to continue.';
const SEND_FAILED = 'Could not confirm receiving. Retry the saved receipt.';
const READ_FAILED = 'Close and reopen this receipt to refresh the order.';

const NO_ENTRY: LineEntry = { usable: '', damaged: '', cancelled: '' };

async function same_user(user_id: string): Promise<void> {
  const session = await current_session().catch(() => null);
  if (!session || session.user.id !== user_id) throw new Error(ACCOUNT_CHANGED);
}

function shown_moment(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString();
}

export interface ReceivingDialogProps {
  workspaceId: string;
  orderId: string;
  onClose: () => void;
  /** Told after a receipt is confirmed or cancelled, so the page can show the new balances. */
  onSettled?: () => void;
}

/** Receiving a delivery of one order in shared mode. */
export function ReceivingDialog({ workspaceId, orderId, onClose, onSettled }: ReceivingDialogProps) {
  const [state, set_state] = useState<ReceivingState | null>(null);
  const [entries, set_entries] = useState<Record<string, LineEntry>>({});
  const [notes, set_notes] = useState('');

  const outbox = use_outbox_dialog<ReceiptRequest>(
    {
      user: async () => {
        const session = await current_session().catch(() => null);
        if (!session) throw new Error(RECEIVING_SIGN_IN);
        return session.user.id;
      },
      key: (user) => receipt_key(user, workspaceId, orderId),
      changed_message: CHANGED_IN_TAB,
      parse_saved: (text) => parse_saved_receipt(text, orderId),
      load: async (user) => {
        await same_user(user);
        const answer = await call_purchase_command(workspaceId, 'read', { purchase_order_id: orderId }, user);
        set_state(answer as unknown as ReceivingState);
      },
      fallback: READ_FAILED,
    },
    [workspaceId, orderId],
  );
  const { saved, busy, blocked, user_id } = outbox;
  const error = outbox.error;

  const closed = state !== null && order_closed(state);
  const can_enter = state !== null && state.canReceive && saved === null && !busy && !blocked;

  const send = (checking: boolean) => {
    if (busy || blocked) return;
    let request: ReceiptRequest;
    try {
      if (saved) request = saved;
      else if (state) request = build_receipt_request(state, entries, notes);
      else return;
    } catch (failure) {
      outbox.set_status('');
      outbox.set_error(failure_message(failure, SEND_FAILED));
      return;
    }
    void outbox.send({
      request,
      send: async (sent) => {
        await same_user(user_id);
        return call_purchase_command(
          workspaceId,
          checking ? 'cancel_request' : 'receive',
          sent as unknown as Record<string, unknown>,
          user_id,
        );
      },
      confirms: (reply, sent) => receipt_confirmed(reply, sent, checking),
      not_confirmed_message: RECEIPT_NOT_CONFIRMED,
      fallback: SEND_FAILED,
      settled: async (answer) => {
        const records = Array.isArray(answer.records) ? answer.records : [answer.order];
        await merge_cloud_rows(records as ModuleRecord[]);
        onSettled?.();
      },
      confirmed: (answer) => {
        set_state(answer as unknown as ReceivingState);
        set_entries({});
        set_notes('');
        outbox.set_status(receipt_outcome_message(answer));
      },
    });
  };

  const entry_field = (line_id: string, key: keyof LineEntry) => (value: string) =>
    set_entries((current) => ({ ...current, [line_id]: { ...(current[line_id] ?? NO_ENTRY), [key]: value } }));

  const saved_notice = saved ? (
    <section className="alert alert-warning" aria-label="Saved receipt awaiting confirmation">
      <strong>Saved receipt awaiting confirmation</strong>
      <p>
        Retry the original request to confirm what posted. Check/cancel stops an unposted request from arriving later;
        it does not reverse a receipt already saved.
      </p>
      <p>Receipt reference: {saved.id}</p>
      <ul>
        {saved.lines.map((line) => (
          <li key={line.line_id}>{receipt_line_text(line, state?.lines ?? [])}</li>
        ))}
      </ul>
      <button type="button" className="button-ghost" disabled={busy || blocked} onClick={() => send(true)}>
        Check / cancel pending request
      </button>
    </section>
  ) : null;

  return (
    <RecordDialog
      eyebrow="SUPPLIER DELIVERY"
      title="Receive delivered quantities"
      cardClassName="receiving-dialog"
      layout="stacked"
      draft={{ saving: busy, error }}
      onSubmit={() => send(false)}
      onClose={onClose}
      submitLabel={saved ? 'Retry / confirm receipt' : 'Confirm this receipt'}
      busyLabel={outbox.sending ? 'Confirming…' : 'Loading…'}
      submitDisabled={saved ? blocked : !can_enter || closed}
      noValidate
      lead={
        <>
          <p className="muted">
            Ordering stock does not make it available for sale. Only the usable quantities confirmed on this receipt
            increase inventory.
          </p>
          {outbox.status ? (
            <p className="status-text success" role="status">
              {outbox.status}
            </p>
          ) : null}
          {state === null && !blocked ? (
            <p className="muted">{busy ? 'Loading current order balances…' : READ_FAILED}</p>
          ) : null}
          {state && !state.canReceive ? (
            <p className="alert alert-warning">
              Only an owner, admin, or editor can receive stock. Only owners and admins can cancel outstanding
              quantities.
            </p>
          ) : null}
        </>
      }
      notice={saved_notice}
    >
      {state ? (
        <>
          <h3>{order_heading(state)}</h3>
          {state.lines.map((line) => {
            const terms = supplier_line_text(state, line);
            const entry = entries[line.line_id] ?? NO_ENTRY;
            const input = {
              type: 'number',
              min: 0,
              max: line.remaining,
              step: line.unit === 'each' ? 1 : 0.001,
              disabled: line.remaining <= 0 || !can_enter,
            } as const;
            return (
              <fieldset key={line.line_id} className="receiving-line">
                <legend>
                  {line.item} · {line.sku}
                </legend>
                {terms ? <p className="muted">{terms}</p> : null}
                <p>{line_balance_text(line)}</p>
                {closed ? null : (
                  <div className="record-form-grid">
                    <InputField
                      label="Usable received now"
                      {...input}
                      value={entry.usable}
                      onChange={entry_field(line.line_id, 'usable')}
                    />
                    <InputField
                      label="Damaged on this delivery"
                      {...input}
                      value={entry.damaged}
                      onChange={entry_field(line.line_id, 'damaged')}
                    />
                    <InputField
                      label="Cancel outstanding quantity"
                      {...input}
                      value={entry.cancelled}
                      onChange={entry_field(line.line_id, 'cancelled')}
                    />
                  </div>
                )}
              </fieldset>
            );
          })}
          {closed ? null : (
            <>
              <p className="muted">
                Damaged items stay outstanding for replacement and never increase sellable stock. Record shortages by
                leaving undelivered quantities outstanding. Canceling a quantity closes that part of the order without
                changing stock.
              </p>
              <TextAreaField
                label="Delivery note / supplier reference"
                maxLength={2000}
                rows={2}
                value={notes}
                disabled={!can_enter}
                onChange={set_notes}
              />
              <p className="muted">
                Receiving updates product cost to this order’s unit cost. Supplier bills, supplier payments, and
                returning stock to a supplier are separate steps.
              </p>
            </>
          )}
          {state.receipts.length > 0 ? (
            <details className="receipt-history">
              <summary>Recent receipt history ({state.receipts.length})</summary>
              <ul>
                {state.receipts.map((receipt) => (
                  <li key={receipt.id}>
                    <strong>
                      {receipt.status === 'cancelled' ? 'Cancelled pending request' : 'Confirmed receipt'}
                    </strong>{' '}
                    {shown_moment(receipt.created_at)}
                    {receipt.request.notes ? <p>{receipt.request.notes}</p> : null}
                    <ul>
                      {(receipt.request.lines ?? []).map((line) => (
                        <li key={line.line_id}>{receipt_line_text(line, state.lines)}</li>
                      ))}
                    </ul>
                    <p className="muted">{receipt.id}</p>
                  </li>
                ))}
              </ul>
            </details>
          ) : null}
        </>
      ) : null}
    </RecordDialog>
  );
}
