import { useEffect, useState } from 'react';
import { failure_message } from '../../ui';
import {
  SHOP_REPORT_EMPTY,
  SHOP_REPORT_FAILED,
  SHOP_REPORT_PERIODS,
  shop_report_currencies,
  shop_report_request,
  type CommerceCommand,
  type ShopReportCurrency,
} from '../reports/shop_report';

type Loaded =
  { status: 'loading' } | { status: 'ready'; currencies: ShopReportCurrency[] } | { status: 'failed'; message: string };

export interface ShopReportPanelProps {
  workspaceId: string;
  /** The hosted commerce commands; without them (the desktop, a build without the cloud) nothing shows. */
  command: CommerceCommand | null;
}

/** Sales and returns of the shop over a trailing period, read from the hosted sales backend. */
export function ShopReportPanel({ workspaceId, command }: ShopReportPanelProps) {
  const [days, set_days] = useState<number>(SHOP_REPORT_PERIODS[0].days);
  const [asked, set_asked] = useState(0);
  const [loaded, set_loaded] = useState<Loaded>({ status: 'loading' });

  useEffect(() => {
    if (!command) return undefined;
    let current = true;
    set_loaded({ status: 'loading' });
    command(workspaceId, 'shop_report', shop_report_request(days, new Date()))
      .then((reply) => {
        if (current) set_loaded({ status: 'ready', currencies: shop_report_currencies(reply) });
      })
      .catch((error: unknown) => {
        if (current) set_loaded({ status: 'failed', message: failure_message(error, SHOP_REPORT_FAILED) });
      });
    return () => {
      current = false;
    };
  }, [command, workspaceId, days, asked]);

  if (!command) return null;
  return (
    <section className="card reports-shop" aria-label="Shop sales and returns">
      <p className="eyebrow">SHOP SALES &amp; RETURNS</p>
      <h2>Sales and gross margin</h2>
      <p className="muted">
        Includes completed sales and confirmed refunds in the selected period, grouped by currency.
      </p>
      <div className="reports-actions">
        <label>
          Period{' '}
          <select value={days} onChange={(event) => set_days(Number(event.target.value))}>
            {SHOP_REPORT_PERIODS.map((period) => (
              <option key={period.days} value={period.days}>
                {period.label}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="button-ghost" onClick={() => set_asked((count) => count + 1)}>
          Refresh shop report
        </button>
      </div>
      {loaded.status === 'loading' ? <p className="muted">Loading sales and returns…</p> : null}
      {loaded.status === 'failed' ? (
        <p className="alert" role="alert">
          {loaded.message}
        </p>
      ) : null}
      {loaded.status === 'ready' && loaded.currencies.length === 0 ? (
        <p className="muted">{SHOP_REPORT_EMPTY}</p>
      ) : null}
      {loaded.status === 'ready'
        ? loaded.currencies.map((entry) => (
            <dl key={entry.currency} className="reports-shop-figures" aria-label={entry.currency}>
              {entry.lines.map(([label, value]) => (
                <div key={label}>
                  <dt>{label}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
            </dl>
          ))
        : null}
      <p className="muted">
        Cost method: each sale freezes the inventory unit cost recorded when checkout starts. Receiving updates that
        cost for future sales. Usable returns reverse their original cost; damaged returns do not. Gross margin excludes
        sales tax and payment fees. Older sales without cost snapshots remain incomplete.
      </p>
    </section>
  );
}
