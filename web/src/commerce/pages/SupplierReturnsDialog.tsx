// Goods of one purchase order sent back to its supplier in shared mode: the order's returnable
// quantities as the hosted service reads them, a return entered line by line or the correction of
// a recorded one, and the saved request that keeps it until the server confirms it.
import { useState } from 'react';
import { call_supplier_return_command, merge_cloud_rows } from '../../account/cloud/hosted_commands';
import type { ModuleRecord } from '../../data/types';
import { InputField, RecordDialog, TextAreaField } from '../../ui';
import {
  build_correction_request,
  build_return_request,
  parse_saved_return,
  return_confirmed,
  return_history_note,
  return_outcome_message,
  supplier_return_key,
  RETURN_NOT_CONFIRMED,
  type RecordedReturn,
  type ReturnState,
  type SupplierReturnRequest,
} from '../supplier_returns';
import { shown_moment } from './shown_dates';
import { supplier_bills_user } from '../../account/cloud/supplier_bills_user';
import { ConfirmCheck } from './ConfirmCheck';
import { use_outbox_dialog } from './use_outbox_dialog';
import './stock_pages.css';

const CHANGED_IN_TAB = 'This return changed in another tab. Close and reopen supplier returns.';
const SEND_FAILED = 'Could not confirm the return. Keep the saved request and retry.';

function order_fields(state: ReturnState): { number: string; vendor: string } {
  try {
    const data = JSON.parse(state.order.data_json) as Record<string, unknown>;
    const text = (value: unknown) => (typeof value === 'string' ? value : '');
    return { number: text(data.number), vendor: text(data.vendor) };
  } catch {
    return { number: '', vendor: '' };
  }
}

export interface SupplierReturnsDialogProps {
  workspaceId: string;
  orderId: string;
  onClose: () => void;
}

/** Returning received goods of one order to its supplier, and correcting a recorded return. */
export function SupplierReturnsDialog({ workspaceId, orderId, onClose }: SupplierReturnsDialogProps) {
  const [state, set_state] = useState<ReturnState | null>(null);
  const [entries, set_entries] = useState<Record<string, string>>({});
  const [reference, set_reference] = useState('');
  const [reason, set_reason] = useState('');
  const [confirmed, set_confirmed] = useState(false);
  const [correcting, set_correcting] = useState<RecordedReturn | null>(null);

  const outbox = use_outbox_dialog<SupplierReturnRequest>(
    {
      user: supplier_bills_user,
      key: (user) => supplier_return_key(user, workspaceId, orderId),
      changed_message: CHANGED_IN_TAB,
      parse_saved: (text) => parse_saved_return(text, orderId),
      load: async (user) => {
        const answer = await call_supplier_return_command(workspaceId, 'read', { purchase_order_id: orderId }, user);
        set_state(answer as unknown as ReturnState);
      },
      fallback: SEND_FAILED,
    },
    [workspaceId, orderId],
  );
  const { saved, busy, blocked, user_id } = outbox;
  const can_write = state !== null && state.canManage && saved === null && !busy && !blocked;

  const clear_entries = () => {
    set_entries({});
    set_reference('');
    set_reason('');
    set_confirmed(false);
    set_correcting(null);
  };

  const send = (checking: boolean) => {
    if (busy || blocked) return;
    let request: SupplierReturnRequest;
    try {
      if (saved) request = saved;
      else if (!state) return;
      else if (correcting) request = build_correction_request(state, correcting.id, reason, confirmed);
      else request = build_return_request(state, entries, reference, reason, confirmed);
    } catch (failure) {
      outbox.set_status('');
      outbox.set_error(failure instanceof Error ? failure.message : SEND_FAILED);
      return;
    }
    void outbox.send({
      request,
      send: (sent) =>
        call_supplier_return_command(
          workspaceId,
          checking ? 'cancel_request' : sent.action,
          sent as unknown as Record<string, unknown>,
          user_id,
        ),
      confirms: return_confirmed,
      not_confirmed_message: RETURN_NOT_CONFIRMED,
      locked: true,
      settled: async (answer) => {
        if (Array.isArray(answer.records)) await merge_cloud_rows(answer.records as ModuleRecord[]);
      },
      confirmed: (answer) => {
        set_state(answer as unknown as ReturnState);
        clear_entries();
        outbox.set_status(return_outcome_message(request, answer));
      },
    });
  };

  const saved_notice = saved ? (
    <section className="alert alert-warning" aria-label="Saved return awaiting confirmation">
      <strong>Saved return awaiting confirmation</strong>
      <p>
        {typeof saved.reference === 'string' && saved.reference ? saved.reference : 'Return correction'} · {saved.id}
      </p>
      <p>
        Retry confirms the original request. Check/cancel blocks an unposted request from arriving later and preserves
        any result already saved.
      </p>
      <button type="button" className="button-ghost" disabled={busy || blocked} onClick={() => send(true)}>
        Check / cancel pending return
      </button>
    </section>
  ) : null;

  /** The reason and the confirmation box, which a return and a correction both ask for. */
  const reason_and_confirmation = (label: string, text: string) => (
    <>
      <TextAreaField
        label={label}
        maxLength={1000}
        rows={2}
        value={reason}
        disabled={!can_write}
        onChange={set_reason}
      />
      <ConfirmCheck text={text} checked={confirmed} disabled={!can_write} onChange={set_confirmed} />
    </>
  );
  const heading = state ? order_fields(state) : null;
  const item_of = (line_id: string) => state?.lines.find((line) => line.line_id === line_id)?.item || line_id;
  const history_note = state ? return_history_note(state) : '';

  return (
    <RecordDialog
      eyebrow="PURCHASING"
      title="Return stock to supplier"
      cardClassName="receiving-dialog"
      layout="stacked"
      draft={{ saving: busy, error: outbox.error }}
      onSubmit={() => send(false)}
      onClose={onClose}
      submitLabel={
        saved ? 'Retry / confirm return' : correcting ? 'Confirm return correction' : 'Confirm supplier return'
      }
      busyLabel="Working…"
      submitDisabled={saved ? blocked : !can_write}
      noValidate
      lead={
        <>
          <p className="muted">
            Record received goods sent back to this order’s supplier. Returns reduce available stock and preserve the
            original delivery history. Arrange replacements on a new purchase order.
          </p>
          {outbox.status ? (
            <p className="status-text success" role="status">
              {outbox.status}
            </p>
          ) : null}
        </>
      }
      notice={saved_notice}
    >
      {state && heading ? (
        <>
          <h3>
            {heading.number || 'Purchase order'} · {heading.vendor || 'Supplier'}
          </h3>
          {state.canManage ? null : (
            <p className="alert alert-warning">
              Only owners and admins can record or correct supplier returns. Your access is view-only.
            </p>
          )}
          {correcting ? (
            <fieldset className="receiving-line">
              <legend>Correct return {correcting.reference}</legend>
              <p className="muted">
                This restores the original returned quantities to stock and keeps the return in history. Use it only
                when those goods are physically back in your stock. Review any supplier credit separately.
              </p>
              {reason_and_confirmation(
                'Correction reason',
                'I confirmed these goods are physically back in our stock.',
              )}
              <button
                type="button"
                className="button-ghost"
                disabled={busy || saved !== null}
                onClick={() => {
                  set_correcting(null);
                  set_reason('');
                  set_confirmed(false);
                }}
              >
                Cancel correction
              </button>
            </fieldset>
          ) : (
            <>
              {state.lines.length === 0 ? (
                <p className="muted">Add and receive purchase order lines before returning stock.</p>
              ) : null}
              {state.lines.map((line) => {
                const most = Math.min(line.returnable, line.available);
                return (
                  <fieldset key={line.line_id} className="receiving-line">
                    <legend>
                      {line.item} · {line.sku}
                    </legend>
                    <p>
                      Received {line.received} · already returned {line.returned} · eligible {line.returnable}{' '}
                      {line.unit}
                    </p>
                    <p className="muted">
                      Available now: {line.available} {line.unit}
                    </p>
                    <InputField
                      label={`Return quantity · ${line.item}`}
                      type="number"
                      min={0}
                      max={most}
                      step={line.unit === 'each' ? 1 : 0.001}
                      disabled={most <= 0 || !can_write}
                      value={entries[line.line_id] ?? ''}
                      onChange={(value) => set_entries((current) => ({ ...current, [line.line_id]: value }))}
                    />
                  </fieldset>
                );
              })}
              <InputField
                label="Return reference"
                required
                maxLength={100}
                placeholder="Supplier RMA or your return reference"
                value={reference}
                disabled={!can_write}
                onChange={set_reference}
              />
              {reason_and_confirmation(
                'Return reason',
                'I confirmed these goods have left our stock for the supplier.',
              )}
            </>
          )}
          <section aria-label="Return history">
            <h4>Return history</h4>
            {history_note ? <p className="muted">{history_note}</p> : null}
            {state.returns.length === 0 ? <p className="muted">No supplier returns recorded on this order.</p> : null}
            <ul className="supplier-records">
              {state.returns.map((shown) => (
                <li key={shown.id}>
                  <strong>
                    {shown.reference} ·{' '}
                    {shown.status === 'posted' ? 'Returned to supplier' : 'Corrected / stock restored'}
                  </strong>
                  <p>
                    {shown_moment(shown.created_at ?? '')} · {shown.request?.reason ?? ''}
                  </p>
                  <ul>
                    {(shown.request?.lines ?? []).map((line) => (
                      <li key={line.line_id}>
                        {item_of(line.line_id)}: {line.quantity}
                      </li>
                    ))}
                  </ul>
                  {shown.reversal_reason ? <p>Correction: {shown.reversal_reason}</p> : null}
                  {shown.status === 'posted' ? (
                    <button
                      type="button"
                      className="button-ghost"
                      disabled={!can_write}
                      onClick={() => {
                        set_correcting(shown);
                        set_reason('');
                        set_confirmed(false);
                      }}
                    >
                      Correct this return
                    </button>
                  ) : null}
                </li>
              ))}
            </ul>
          </section>
        </>
      ) : null}
    </RecordDialog>
  );
}
