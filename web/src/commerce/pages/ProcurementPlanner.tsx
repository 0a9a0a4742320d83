import {
  build_po_label,
  plan_summary,
  plan_supplier_groups,
  type PlanRow,
  type SupplierGroup,
} from './procurement_plan';
import { VirtualTable, plural, type TableColumn } from '../../ui';
import './stock_pages.css';

const PLAN_COLUMNS: readonly TableColumn<PlanRow>[] = [
  {
    label: 'Item',
    width: 220,
    title: (row) => `${row.sku} · ${row.item}`,
    render: (row) => (
      <>
        <strong>{`${row.sku} · ${row.item}`}</strong>{' '}
        <span className="muted">
          {row.immediateShortage > 0 ? `Immediate shortage: ${row.immediateShortage}` : 'Restores the reorder buffer'}
        </span>
      </>
    ),
  },
  { label: 'Supplier', render: (row) => row.supplier || 'Not assigned' },
  { label: 'Work demand', render: (row) => String(row.demand) },
  { label: 'Available', render: (row) => String(row.available) },
  { label: 'On order', render: (row) => String(row.onOrder) },
  { label: 'Reorder buffer', render: (row) => String(row.reorderPoint) },
  { label: 'Suggested buy', render: (row) => String(row.suggestedQty) },
  {
    label: 'Work orders',
    render: (row) => (row.workOrders.length > 0 ? row.workOrders.join(', ') : 'Stock reorder'),
  },
];

export interface ProcurementPlannerProps {
  rows: readonly PlanRow[];
  money: (amount: number) => string;
  onBuild: (group: SupplierGroup) => void;
}

/** What the planner suggests buying, and one button per supplier to build the order. */
export function ProcurementPlanner({ rows, money, onBuild }: ProcurementPlannerProps) {
  if (rows.length === 0) {
    return (
      <section className="panel planner-panel" aria-label="Procurement Planner">
        <h2>Stock needs are covered.</h2>
        <p className="muted">Available stock and open purchases cover the current reorder levels and planned work.</p>
        <div className="stat-card">
          <div className="stat-label">Readiness</div>
          <div className="stat-value">Covered</div>
          <p className="stat-note">Based on current local records</p>
        </div>
      </section>
    );
  }
  const summary = plan_summary(rows);
  return (
    <section className="panel planner-panel" aria-label="Procurement Planner">
      <h2>Review stock to reorder.</h2>
      <p className="muted">
        Suggestions cover stock at or below its reorder point and optional work demand, after accounting for open
        purchases. Quantities round up to supplier packs.
      </p>
      <div className="stat-card">
        <div className="stat-label">Estimated buy</div>
        <div className="stat-value">{money(summary.estimatedBuy)}</div>
        <p className="stat-note">{plural(summary.suggestedUnits, 'suggested unit')}</p>
      </div>
      <div className="planner-counts">
        <span>{plural(summary.immediateShortages, 'immediate shortage')}</span>
        <span>{`${plural(summary.items, 'item')} to procure`}</span>
        <span>{plural(summary.workOrders.length, 'affected work order')}</span>
      </div>
      <VirtualTable
        tableClassName="stock-table"
        label="Suggested purchases"
        columns={PLAN_COLUMNS}
        rows={rows}
        rowKey={(row) => row.inventoryId}
      />
      <h3>Build vendor POs</h3>
      <p className="muted">Review before creating. Nothing is sent to a supplier automatically.</p>
      <div className="button-row">
        {plan_supplier_groups(rows).map((group) => (
          <button key={group.supplier} type="button" className="button-primary" onClick={() => onBuild(group)}>
            {build_po_label(group)}
          </button>
        ))}
      </div>
    </section>
  );
}
