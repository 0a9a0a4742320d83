import { useEffect, useMemo, useState } from 'react';
import type { ModuleRecord, Workspace } from '../../data/types';
import { parse_record_data } from '../../data/catalogue/record_data';
import { customer_action, set_customer_action } from '../../records/customer_actions';
import { set_open_record_handoff } from '../../records/open_record';
import { known_currency, shown_money } from '../../money/currency_display';
import { format_money } from '../../money/money_format';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { Modal, failure_message } from '../../ui';
import { PhotoReportsList } from '../photo_reports/PhotoReportsList';
import { first_field } from '../dashboard/readings';
import {
  type HistoryRow,
  customer_history_totals,
  history_row_action,
  history_row_amount,
  history_row_detail,
  history_row_title,
  leave_open_receipt,
  load_customer_history,
} from './customer_history';

const NEXT_ACTIONS: readonly { moduleId: string; label: string }[] = [
  { moduleId: 'calendar', label: 'Schedule appointment' },
  { moduleId: 'quotes', label: 'Create estimate' },
  { moduleId: 'jobs', label: 'Create job' },
  { moduleId: 'invoices', label: 'Create invoice' },
  { moduleId: 'tasks', label: 'Add follow-up' },
];

// The most recent rows drawn at once; the figures count them all.
const SHOWN_ROWS = 200;

type History = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready'; rows: HistoryRow[] };

export interface Customer360DialogProps {
  workspace: Workspace;
  customer: ModuleRecord;
  businessModules: ReadonlySet<string>;
  onClose: () => void;
  navigate: (page: string) => void;
}

/** One customer's whole history across the activity modules, and what to do next. */
export function Customer360Dialog({ workspace, customer, businessModules, onClose, navigate }: Customer360DialogProps) {
  const [history, set_history] = useState<History>({ status: 'loading' });
  const currency = use_workspace_currency(workspace.id);
  const dollars = (amount: number) => shown_money(amount, currency);
  const business_currency = known_currency(currency);
  const data = useMemo(() => parse_record_data(customer.data_json), [customer.data_json]);
  const name = first_field(data, 'name', 'company', 'email') || 'Customer';

  useEffect(() => {
    let live = true;
    load_customer_history(workspace.id, customer).then(
      (rows) => live && set_history({ status: 'ready', rows }),
      (error: unknown) =>
        live && set_history({ status: 'failed', message: failure_message(error, 'Customer history could not load.') }),
    );
    return () => {
      live = false;
    };
  }, [workspace.id, customer]);

  const go = (page: string) => {
    onClose();
    navigate(page);
  };
  const start = (module_id: string) => {
    set_customer_action(customer_action(workspace.id, customer.id, data, module_id));
    go(module_id);
  };
  const open_row = (row: HistoryRow) => {
    const action = history_row_action(row, businessModules);
    if (!action) return;
    if (action.kind === 'receipt') {
      leave_open_receipt(workspace.id, action.saleId);
      go('retail-sales');
      return;
    }
    set_open_record_handoff(workspace.id, row.moduleId, row.record.id);
    go(row.moduleId);
  };

  const rows = history.status === 'ready' ? history.rows : [];
  const totals = customer_history_totals(rows);
  return (
    <Modal
      eyebrow="CUSTOMER 360"
      title={name}
      onClose={onClose}
      closeLabel="Close Customer 360"
      cardClassName="customer-360"
    >
      <p>
        One customer record across leads, appointments, estimates, work, invoices, payments, follow-ups, and documents.
      </p>
      <p className="customer-360-question">What do you want to do next?</p>
      <div className="button-row">
        {NEXT_ACTIONS.filter((action) => businessModules.has(action.moduleId)).map((action) => (
          <button key={action.moduleId} type="button" className="button-ghost" onClick={() => start(action.moduleId)}>
            {action.label}
          </button>
        ))}
      </div>
      {history.status === 'loading' ? <p className="status-text">Loading customer history…</p> : null}
      {history.status === 'failed' ? (
        <p className="alert" role="alert">
          {history.message}
        </p>
      ) : null}
      {history.status === 'ready' ? (
        <>
          <dl className="customer-360-figures">
            <div>
              <dt>Activity</dt>
              <dd>{totals.activity}</dd>
            </div>
            <div>
              <dt>Quoted</dt>
              <dd>{dollars(totals.quoted)}</dd>
            </div>
            <div>
              <dt>Invoiced</dt>
              <dd>{dollars(totals.invoiced)}</dd>
            </div>
            <div>
              <dt>Outstanding</dt>
              <dd>{dollars(totals.outstanding)}</dd>
            </div>
          </dl>
          {rows.length === 0 ? (
            <p className="status-text">
              No linked activity yet. New quotes, jobs, work orders, projects, and invoices tied to this contact will
              appear here.
            </p>
          ) : (
            <ul className="customer-360-rows">
              {rows.slice(0, SHOWN_ROWS).map((row) => {
                const amount = business_currency ? history_row_amount(row, business_currency) : null;
                const action = history_row_action(row, businessModules);
                return (
                  <li key={`${row.moduleId}-${row.record.id}`} className="customer-360-row">
                    <span className="eyebrow">{row.label}</span>
                    <strong>{history_row_title(row)}</strong>
                    <span>{history_row_detail(row, (date) => date.toLocaleDateString())}</span>
                    {amount ? <span>{format_money(amount.amount, amount.currency)}</span> : null}
                    {action ? (
                      <button type="button" className="button-ghost" onClick={() => open_row(row)}>
                        {action.label}
                      </button>
                    ) : null}
                  </li>
                );
              })}
            </ul>
          )}
          {rows.length > SHOWN_ROWS ? (
            <p className="status-text">{`Showing the ${SHOWN_ROWS} most recent of ${rows.length} activities.`}</p>
          ) : null}
        </>
      ) : null}
      {businessModules.has('vision') ? <PhotoReportsList workspaceId={workspace.id} customerId={customer.id} /> : null}
      <div className="button-row form-actions">
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
