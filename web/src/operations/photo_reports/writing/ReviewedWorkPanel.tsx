// "Apply reviewed work": the operational changes of an approved report, chosen, previewed,
// confirmed by the user and then carried out step by step by the photo service.
import { useEffect, useRef, useState } from 'react';
import { request_cloud_refresh } from '../../../account/hosted/refresh';
import { failure_message } from '../../../ui';
import {
  confirm_reviewed_operation,
  no_actions,
  OPERATION_ACTIONS,
  OPERATION_FAILED_MESSAGE,
  operation_calls,
  operation_error_text,
  selected_actions,
  type OperationActions,
  type ReviewedOperation,
} from './reviewed_operation';
import type { PhotoReport, VisionCall } from './report_types';
import { shown_time } from './shown_time';

export const REVIEW_CONFIRMATION =
  'I reviewed these quantities, prices, source records, and selected changes. These are the actions I want to apply.';

export interface ReviewedWorkPanelProps {
  report: PhotoReport;
  can_edit: boolean;
  /** An editor operation runs. */
  busy: boolean;
  request: VisionCall;
}

type Working = '' | 'checking' | 'preparing' | 'applying';

export function ReviewedWorkPanel({ report, can_edit, busy, request }: ReviewedWorkPanelProps) {
  const calls = operation_calls(request, report);
  const [operation, set_operation] = useState<ReviewedOperation | null>(null);
  const [shown, set_shown] = useState(false);
  const [selection, set_selection] = useState<OperationActions>(no_actions);
  const [confirmed, set_confirmed] = useState(false);
  const [working, set_working] = useState<Working>('');
  const [error, set_error] = useState('');
  const checked_once = useRef(false);
  const disabled = busy || working !== '';

  const take = (found: ReviewedOperation | null) => {
    set_operation(found);
    set_shown(found !== null);
    if (found) set_selection(found.plan.actions);
  };

  const act = async (kind: Working, work: () => Promise<void>) => {
    set_working(kind);
    set_error('');
    try {
      await work();
    } catch (failure) {
      set_error(failure_message(failure, OPERATION_FAILED_MESSAGE));
    } finally {
      set_working('');
    }
  };

  const check = () => act('checking', async () => take(await calls.fetch()));

  useEffect(() => {
    if (busy || checked_once.current) return;
    checked_once.current = true;
    void check();
    // The saved operation is looked for once when the panel is first shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [busy]);

  const choose = (key: keyof OperationActions, on: boolean) => {
    set_selection({ ...selection, [key]: on });
    set_shown(false);
    set_confirmed(false);
  };

  const prepare = () =>
    act('preparing', async () => {
      const prepared = await calls.prepare(report.revision, selection);
      if (!prepared) throw new Error(OPERATION_FAILED_MESSAGE);
      take(prepared);
      set_confirmed(false);
    });

  const apply = (confirm_first: boolean) =>
    act('applying', async () => {
      try {
        if (confirm_first && operation) {
          const confirmed_operation = await calls.confirm(operation.revision);
          if (confirmed_operation) take(confirmed_operation);
        }
        await confirm_reviewed_operation(calls, take);
      } finally {
        set_confirmed(false);
        request_cloud_refresh();
      }
    });

  const status = operation?.status;
  const choosing = can_edit && (!operation || status === 'review' || status === 'needs_review');
  const plan = operation?.plan;
  const planned = plan ? selected_actions(plan.actions) : [];
  const step_error = operation_error_text(operation);

  return (
    <section className="report-operation" aria-label="Apply reviewed work">
      <h3>Apply reviewed work</h3>
      <p className="muted">
        Report approval preserved the documentation. Choose and separately review the operational changes below. Parts
        come from the saved work order. A draft invoice still needs pricing and tax review before sending; no payment is
        collected here.
      </p>
      <button type="button" className="button-ghost" disabled={disabled} onClick={() => void check()}>
        {working === 'checking' ? 'Checking saved progress…' : 'Check saved operation'}
      </button>
      {choosing && (
        <fieldset className="report-operation-choice" disabled={disabled}>
          <legend>Choose changes</legend>
          {OPERATION_ACTIONS.map(({ key, text }) => (
            <label key={key} className="report-check">
              <input
                type="checkbox"
                checked={selection[key]}
                disabled={Boolean(operation?.reviewed_at)}
                onChange={(event) => choose(key, event.target.checked)}
              />
              {text}
            </label>
          ))}
          <button
            type="button"
            className="button-ghost"
            disabled={selected_actions(selection).length === 0}
            onClick={() => void prepare()}
          >
            Prepare current preview
          </button>
        </fieldset>
      )}
      {shown && operation && plan && (
        <div className="report-operation-preview" role="group" aria-label="Operation preview">
          <h4>{status === 'completed' ? 'Operation completed' : 'Saved operation preview'}</h4>
          <p>
            Job {plan.job_number}
            {plan.work_order_number ? ` · Work order ${plan.work_order_number}` : ''}
          </p>
          <ul>
            {planned.map((key) => {
              const text = OPERATION_ACTIONS.find((action) => action.key === key)?.text ?? key;
              const done = operation.steps[key];
              return (
                <li key={key}>{done ? `${text} · Saved ${shown_time(done)}` : `${text} · Awaiting completion`}</li>
              );
            })}
          </ul>
          {(plan.actions.stock || plan.actions.invoice) && (
            <>
              <table className="report-operation-parts">
                <thead>
                  <tr>
                    <th>Part</th>
                    <th>Quantity</th>
                    <th>Unit price</th>
                  </tr>
                </thead>
                <tbody>
                  {plan.parts.map((part) => (
                    <tr key={part.id}>
                      <td>
                        {part.sku} · {part.item}
                      </td>
                      <td>
                        {part.quantity} {part.stock_unit || 'each'}
                      </td>
                      <td>
                        {part.unit_price} {plan.currency}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
              <p>
                Parts subtotal: {plan.parts_total} {plan.currency}. Labor/service pricing and tax remain for invoice
                review. Any existing invoice is preserved.
              </p>
            </>
          )}
          {plan.actions.work_order && <p>Work performed: {plan.work_performed}</p>}
          {plan.actions.follow_up && <p>Follow-up: {plan.follow_up}</p>}
          <p className="muted">
            Operation: {operation.report_id} · revision {operation.revision}
            {operation.reviewed_at ? ` · reviewed ${shown_time(operation.reviewed_at)}` : ''}
          </p>
          {can_edit && status === 'review' && (
            <>
              <label className="report-check">
                <input
                  type="checkbox"
                  checked={confirmed}
                  disabled={disabled}
                  onChange={(event) => set_confirmed(event.target.checked)}
                />
                {REVIEW_CONFIRMATION}
              </label>
              <button
                type="button"
                className="button-primary"
                disabled={disabled || !confirmed}
                onClick={() => void apply(true)}
              >
                Confirm and apply selected changes
              </button>
            </>
          )}
          {can_edit && status === 'ready' && (
            <button type="button" className="button-primary" disabled={disabled} onClick={() => void apply(false)}>
              Resume saved operation
            </button>
          )}
        </div>
      )}
      {step_error && (
        <p className="alert" role="alert">
          {step_error}
        </p>
      )}
      {error && (
        <p className="alert" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
