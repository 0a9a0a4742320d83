// The owner's reports of one business, computed on this device from its local records:
// metric cards, receivables aging with its detail, the operating summary, top customers,
// work-order economics, and the report CSV and owner summary downloads.
import { useCallback, useLayoutEffect, useMemo, useState, type ReactNode } from 'react';
import { industry_family, industry_pack, uses_inventory_modules } from '../../data/catalogue';
import type { Workspace } from '../../data/types';
import { offer_file_download, saved_download } from '../../host/downloads';
import { PageHeader, failure_message } from '../../ui';
import { is_cloud_enabled } from '../../account/hosted/config';
import type { CommerceCommand } from '../reports/shop_report';
import { ShopReportPanel } from './ShopReportPanel';
import { cents_number } from '../../money/cents';
import { known_currency, shown_currency_code, shown_money } from '../../money/currency_display';
import { AGING_BUCKETS, AGING_LABELS, type AgingBucket, type AgingRow } from '../reports/receivables_aging';
import { REPORT_LOAD_FAILED, read_report_readings } from '../reports/load_report';
import {
  report_of_readings,
  report_steps,
  type BuiltReport,
  type ReportModel,
  type ReportReadings,
} from '../reports/report_model';
import { finish_in_turns } from '../../data/work_in_turns';
import {
  REPORT_CSV_TYPE,
  SUMMARY_TYPE,
  business_report_csv_rows,
  owner_summary_text,
  report_file_name,
  type ReportInput,
} from '../reports/report_files';
import {
  aging_age_text,
  aging_bar_percent,
  aging_counts,
  count_text,
  oldest_overdue_bucket,
} from '../reports/report_view';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import './reports.css';

const DASH = '—';
const REPORT_NOTICE =
  'These reports describe records stored in Ostrabel. They are operational views, not tax, accounting, payroll, legal, or compliance advice.';

type Loaded =
  | { status: 'loading' }
  | { status: 'failed'; message: string }
  | { status: 'ready'; readings: ReportReadings; built: BuiltReport };

// The report of a read, worked out a slice at a time so the page draws meanwhile.
async function built_report(readings: ReportReadings): Promise<{ readings: ReportReadings; built: BuiltReport }> {
  return { readings, built: await finish_in_turns(report_steps(readings, new Date())) };
}

export interface ReportsPageProps {
  workspace: Workspace | null;
  navigate: (page: string) => void;
  serviceTools: boolean;
  /** The collections panel of the page, given the invoice to open and what to do after changes. */
  renderCollections?: (props: CollectionsSlot) => ReactNode;
  /** The hosted commerce commands the shop report reads; shown only where the cloud is enabled. */
  commerce?: CommerceCommand | null;
}

export interface CollectionsSlot {
  workspace: Workspace;
  onUpdated: () => void;
  focusInvoiceId: string | null;
  onFocusHandled: () => void;
}

export function ReportsPage({
  workspace,
  navigate,
  serviceTools,
  renderCollections,
  commerce = null,
}: ReportsPageProps) {
  const shop_command = commerce && is_cloud_enabled() ? commerce : null;
  if (!workspace) {
    return (
      <section className="reports-page">
        <PageHeader
          eyebrow="BUSINESS INTELLIGENCE"
          title="Reports"
          subtitle="Create or select a business to see owner reporting from its local records."
        />
        <section className="card">
          <h2>No active business</h2>
          <p className="muted">
            Reports stay separated by workspace so one business never changes another business&apos;s totals.
          </p>
        </section>
      </section>
    );
  }
  if (industry_family(workspace.industry) === 'retail-commerce' && !serviceTools) {
    return (
      <section className="reports-page">
        <PageHeader eyebrow="BUSINESS INTELLIGENCE" title="Shop reports" />
        <ShopReportPanel workspaceId={workspace.id} command={shop_command} />
        <div className="reports-actions">
          <button type="button" className="button-ghost" onClick={() => navigate('inventory')}>
            Stock counts &amp; low-stock alerts
          </button>
          <button type="button" className="button-ghost" onClick={() => navigate('purchase-orders')}>
            Purchases, reorders &amp; supplier bills
          </button>
        </div>
      </section>
    );
  }
  return (
    <FullReports
      key={workspace.id}
      workspace={workspace}
      navigate={navigate}
      renderCollections={renderCollections}
      shopCommand={uses_inventory_modules(workspace.industry) ? shop_command : null}
    />
  );
}

function FullReports({
  workspace,
  navigate,
  renderCollections,
  shopCommand,
}: {
  workspace: Workspace;
  navigate: (page: string) => void;
  renderCollections?: (props: CollectionsSlot) => ReactNode;
  shopCommand: CommerceCommand | null;
}) {
  const currency = use_workspace_currency(workspace.id);
  const [loaded, set_loaded] = useState<Loaded>({ status: 'loading' });
  const [revision, set_revision] = useState(0);
  const [bucket, set_bucket] = useState<AgingBucket | null>(null);
  const [focus_invoice, set_focus_invoice] = useState<string | null>(null);
  const [notice, set_notice] = useState('');

  // Sent as the page is laid out, before the reads of its panels (sent from their effects): the
  // desktop answers reads in the order they come, and the cards are what the owner sees first.
  useLayoutEffect(() => {
    let current = true;
    read_report_readings(workspace.id, new Date())
      .then(built_report)
      .then(
        ({ readings, built }) => current && set_loaded({ status: 'ready', readings, built }),
        (error: unknown) =>
          current && set_loaded({ status: 'failed', message: failure_message(error, REPORT_LOAD_FAILED) }),
      );
    return () => {
      current = false;
    };
  }, [workspace.id, revision]);

  const built = loaded.status === 'ready' ? loaded.built : null;
  const model = built?.model ?? null;
  const aging = useMemo(() => built?.aging ?? [], [built]);
  const counts = useMemo(() => aging_counts(aging), [aging]);
  const money = (amount: number) => (model ? shown_money(amount, currency) : DASH);
  const count = (value: number, one: string, many: string) => (model ? count_text(value, one, many) : DASH);
  const loading = loaded.status === 'loading';
  const home_services = industry_pack(workspace.industry) === 'Home Services';

  const on_updated = useCallback(() => set_revision((value) => value + 1), []);
  const on_focus_handled = useCallback(() => set_focus_invoice(null), []);

  // A report is written only in the business's own currency, so the downloads wait for it.
  const can_download = !loading && model !== null && known_currency(currency) !== null;
  const download = async (kind: 'report' | 'owner-summary') => {
    const code = known_currency(currency);
    if (loaded.status !== 'ready' || code === null) return;
    const now = new Date();
    const fresh = report_of_readings(loaded.readings, now);
    const input: ReportInput = {
      businessName: workspace.name,
      currency: code,
      generated: now,
      model: fresh.model,
      aging: fresh.aging,
    };
    const csv = kind === 'report';
    const name = report_file_name(workspace.name, kind, csv ? 'csv' : 'txt', now);
    const text = csv ? business_report_csv_rows(input) : owner_summary_text(input);
    try {
      await saved_download(name, () => offer_file_download([text], csv ? REPORT_CSV_TYPE : SUMMARY_TYPE, name));
      set_notice('');
    } catch (error) {
      set_notice(failure_message(error, 'The download failed.'));
    }
  };

  const cards: { label: string; value: string; detail: string; page: string; alert?: boolean }[] = [
    {
      label: 'Active pipeline',
      value: money(model?.activePipelineValue ?? 0),
      detail: count(model?.activeDeals ?? 0, 'active opportunity', 'active opportunities'),
      page: 'pipeline',
    },
    {
      label: 'Quote win rate · 30 days',
      value: model?.quoteWinRate30d == null ? DASH : `${model.quoteWinRate30d}%`,
      detail: !model
        ? DASH
        : model.decidedQuotes30d === 0
          ? 'Pending quotes are not counted as losses'
          : `${model.acceptedQuotes30d} won · ${model.decidedQuotes30d} decided`,
      page: 'quotes',
    },
    {
      label: 'Invoice value created · 30 days',
      value: money(model?.invoiceValue30d ?? 0),
      detail: count(model?.invoicesCreated30d ?? 0, 'invoice created', 'invoices created'),
      page: 'invoices',
    },
    {
      label: 'Outstanding receivables',
      value: money(model?.outstandingReceivables ?? 0),
      detail: 'Sent / partial invoices still due',
      page: 'invoices',
    },
    {
      label: 'Overdue receivables',
      value: money(model?.overdueReceivables ?? 0),
      detail: count(model?.overdueInvoiceCount ?? 0, 'overdue invoice', 'overdue invoices'),
      page: 'invoices',
      alert: (model?.overdueReceivables ?? 0) > 0,
    },
    {
      label: 'Expenses recorded · 30 days',
      value: money(model?.expenses30d ?? 0),
      detail: count(model?.expenseCount30d ?? 0, 'expense record', 'expense records'),
      page: 'expenses',
    },
  ];

  const show_strip =
    model !== null &&
    (model.overdueReceivables > 0 || (home_services && model.homeServices.completedWithoutInvoice > 0));
  const detail_rows = bucket ? aging.filter((row) => row.bucket === bucket) : [];

  return (
    <section className="reports-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">BUSINESS INTELLIGENCE</p>
          <h1>Reports</h1>
          <p className="page-subtitle">
            {`${workspace.name} · ${shown_currency_code(currency)} · owner metrics calculated from local business records on this device.`}
          </p>
        </div>
        <div className="reports-actions">
          <button
            type="button"
            className="button-primary"
            data-tutorial-id="reports-download-csv"
            disabled={!can_download}
            onClick={() => void download('report')}
          >
            Download report CSV
          </button>
          <button
            type="button"
            className="button-ghost"
            data-tutorial-id="reports-download-summary"
            disabled={!can_download}
            onClick={() => void download('owner-summary')}
          >
            Download owner summary
          </button>
        </div>
      </header>
      {loaded.status === 'failed' ? (
        <p className="alert" role="alert">
          {loaded.message}
        </p>
      ) : null}
      {notice ? (
        <p className="alert" role="alert">
          {notice}
        </p>
      ) : null}
      <div className="stat-grid reports-cards">
        {cards.map((card) => (
          <button
            type="button"
            key={card.label}
            className={`stat-card reports-card${card.alert ? ' reports-card-alert' : ''}`}
            onClick={() => navigate(card.page)}
          >
            <span className="stat-label">{card.label}</span>
            <span className="stat-value">{card.value}</span>
            <span className="muted">{card.detail}</span>
          </button>
        ))}
      </div>
      {show_strip && model ? (
        <div className="reports-strip">
          {model.overdueReceivables > 0 ? (
            <div>
              <p className="eyebrow">COLLECTION PRIORITY</p>
              <p>{`Collect ${money(model.overdueReceivables)} across ${count_text(model.overdueInvoiceCount, 'overdue invoice', 'overdue invoices')}.`}</p>
              <button type="button" className="button-ghost" onClick={() => set_bucket(oldest_overdue_bucket(model))}>
                Review oldest aging details →
              </button>
            </div>
          ) : null}
          {home_services && model.homeServices.completedWithoutInvoice > 0 ? (
            <div>
              <p className="eyebrow">BILLING GAP</p>
              <p>
                {model.homeServices.completedWithoutInvoice === 1
                  ? '1 completed work order has no invoice link.'
                  : `${model.homeServices.completedWithoutInvoice} completed work orders have no invoice link.`}
              </p>
              <button type="button" className="button-ghost" onClick={() => navigate('work-orders')}>
                Review work orders →
              </button>
            </div>
          ) : null}
        </div>
      ) : null}
      {renderCollections?.({
        workspace,
        onUpdated: on_updated,
        focusInvoiceId: focus_invoice,
        onFocusHandled: on_focus_handled,
      })}
      <ShopReportPanel workspaceId={workspace.id} command={shopCommand} />
      <section className="card reports-aging" aria-label="Receivables aging">
        <div className="reports-section-head">
          <div>
            <p className="eyebrow">RECEIVABLES</p>
            <h2>Aging</h2>
            <p className="muted">Click a bucket to see the invoices behind the total.</p>
          </div>
          <button type="button" className="button-ghost" onClick={() => navigate('invoices')}>
            Open invoices
          </button>
        </div>
        <div className="reports-buckets">
          {AGING_BUCKETS.map((key) => (
            <button
              type="button"
              key={key}
              className="reports-bucket"
              disabled={!model || counts[key] === 0}
              aria-pressed={bucket === key}
              onClick={() => set_bucket(key)}
            >
              <span>{AGING_LABELS[key]}</span>
              <span className="muted">
                {model
                  ? `${count_text(counts[key], 'invoice', 'invoices')}${counts[key] > 0 ? ' · View details' : ''}`
                  : 'Calculating…'}
              </span>
              <strong>{money(model?.receivablesAging[key] ?? 0)}</strong>
              <span className="reports-bar" aria-hidden="true">
                <span style={{ width: `${model ? aging_bar_percent(model, key) : 0}%` }} />
              </span>
            </button>
          ))}
        </div>
        <p className="reports-due-soon">
          <span>Due next 7 days</span> <strong>{money(model?.dueNext7d ?? 0)}</strong>{' '}
          <span className="muted">{count(model?.dueNext7dCount ?? 0, 'invoice', 'invoices')}</span>
        </p>
      </section>
      {bucket ? (
        <AgingDetail
          bucket={bucket}
          rows={detail_rows}
          money={money}
          onClose={() => set_bucket(null)}
          onManage={(row) => set_focus_invoice(row.recordId)}
        />
      ) : null}
      <OperatingSummary model={model} money={money} navigate={navigate} />
      <section className="card reports-customers" aria-label="Top billed customers">
        <div className="reports-section-head">
          <div>
            <p className="eyebrow">CUSTOMERS</p>
            <h2>Top billed customers</h2>
            <p className="muted">Invoice value and remaining receivables by customer.</p>
          </div>
          <button type="button" className="button-ghost" onClick={() => navigate('contacts')}>
            Open contacts
          </button>
        </div>
        {!model ? (
          <p className="muted">Calculating customer totals…</p>
        ) : model.topCustomers.length === 0 ? (
          <p className="muted">
            No invoice history yet. Customer billing totals will appear here as invoices are created.
          </p>
        ) : (
          <table className="data-table">
            <thead>
              <tr>
                <th scope="col">Customer</th>
                <th scope="col">Invoices</th>
                <th scope="col">Invoice value</th>
                <th scope="col">Outstanding</th>
              </tr>
            </thead>
            <tbody>
              {model.topCustomers.map((entry) => (
                <tr key={entry.customer}>
                  <td>{entry.customer}</td>
                  <td>{entry.invoiceCount.toLocaleString()}</td>
                  <td>{money(entry.invoiceValue)}</td>
                  <td>{money(entry.outstanding)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      {home_services ? (
        <section className="card reports-home-services" aria-label="Work-order economics">
          <div className="reports-section-head">
            <div>
              <p className="eyebrow">HOME SERVICES</p>
              <h2>Work-order economics</h2>
              <p className="muted">Material economics from completed work orders. Labor is not inferred or invented.</p>
            </div>
            <button type="button" className="button-ghost" onClick={() => navigate('work-orders')}>
              Open work orders
            </button>
          </div>
          <div className="stat-grid">
            {(
              [
                [
                  'Completed work orders',
                  model ? model.homeServices.completedWorkOrders.toLocaleString() : DASH,
                  false,
                ],
                [
                  'Completed without invoice',
                  model ? model.homeServices.completedWithoutInvoice.toLocaleString() : DASH,
                  (model?.homeServices.completedWithoutInvoice ?? 0) > 0,
                ],
                ['Consumed parts cost', money(model?.homeServices.partsCost ?? 0), false],
                ['Billable parts value', money(model?.homeServices.billableParts ?? 0), false],
                ['Parts gross margin', money(model?.homeServices.partsGrossMargin ?? 0), false],
              ] as const
            ).map(([label, value, alert]) => (
              <div key={label} className={`stat-card${alert ? ' reports-card-alert' : ''}`}>
                <div className="stat-label">{label}</div>
                <div className="stat-value">{value}</div>
              </div>
            ))}
          </div>
        </section>
      ) : null}
      <p className="muted reports-notice">{REPORT_NOTICE}</p>
    </section>
  );
}

function AgingDetail({
  bucket,
  rows,
  money,
  onClose,
  onManage,
}: {
  bucket: AgingBucket;
  rows: readonly AgingRow[];
  money: (amount: number) => string;
  onClose: () => void;
  onManage: (row: AgingRow) => void;
}) {
  const total = rows.reduce((sum, row) => sum + row.balance, 0n);
  return (
    <section className="card reports-aging-detail" aria-label="Aging detail">
      <div className="reports-section-head">
        <div>
          <p className="eyebrow">AGING DETAIL</p>
          <h2>{AGING_LABELS[bucket]}</h2>
          <p className="muted">{`${count_text(rows.length, 'invoice', 'invoices')} · ${money(cents_number(total))} outstanding`}</p>
        </div>
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
      </div>
      {rows.length === 0 ? (
        <p className="muted">No invoices are currently in this aging bucket.</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              {['Invoice', 'Customer', 'Due', 'Age', 'Status', 'Balance', ''].map((label) => (
                <th key={label} scope="col">
                  {label}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.recordId}>
                <td>{row.invoiceNumber}</td>
                <td>{row.customer}</td>
                <td>{row.dueDate || DASH}</td>
                <td>{aging_age_text(row)}</td>
                <td>{row.status}</td>
                <td>{money(cents_number(row.balance))}</td>
                <td>
                  <button type="button" className="button-ghost" onClick={() => onManage(row)}>
                    Manage payment
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function OperatingSummary({
  model,
  money,
  navigate,
}: {
  model: ReportModel | null;
  money: (amount: number) => string;
  navigate: (page: string) => void;
}) {
  const number = (value: number | undefined) => (model && value !== undefined ? value.toLocaleString() : DASH);
  const rows: [string, string, string, string][] = [
    ['Contacts', number(model?.contacts), '', 'contacts'],
    ['Open tasks', number(model?.openTasks), model ? `${model.overdueTasks.toLocaleString()} overdue` : DASH, 'tasks'],
    ['Quotes created · 30d', number(model?.quotesCreated30d), money(model?.quoteValue30d ?? 0), 'quotes'],
    ['Invoice value · all time', money(model?.lifetimeInvoiceValue ?? 0), '', 'invoices'],
    ['Recorded paid amount · all time', money(model?.paidAmount ?? 0), 'Based on invoice paid fields', 'invoices'],
  ];
  return (
    <section className="card reports-summary" aria-label="Operating summary">
      <p className="eyebrow">SALES + MONEY</p>
      <h2>Operating summary</h2>
      <div className="reports-summary-rows">
        {rows.map(([label, value, detail, page]) => (
          <button type="button" key={label} className="reports-summary-row" onClick={() => navigate(page)}>
            <span>{label}</span>
            <strong>{value}</strong>
            {detail ? <span className="muted">{detail}</span> : null}
          </button>
        ))}
      </div>
    </section>
  );
}
