// The texts of the Business Pulse's figures and radar, from the pulse and the week's
// activity; "—" stands for every value while nothing is known (loading, or a failed read).
import type { CurrencyCode } from '../../money/currency';
import { format_money_whole } from '../../money/money_format';
import type { BusinessPulse } from './business_pulse';
import { plural } from './readings';
import type { WeeklyActivity } from './weekly_activity';

export const NO_VALUE = '—';

export interface PulseFigure {
  label: string;
  value: string;
  detail: string;
  moduleId: string;
  disabled: boolean;
}

export interface RadarRow {
  label: string;
  value: string;
}

/** What the figures are read from: both known, or nothing (currency null while it loads). */
export interface PulseFigureInput {
  pulse: BusinessPulse | null;
  activity: WeeklyActivity | null;
  currency: CurrencyCode | null;
}

export function pulse_figures({ pulse, activity, currency }: PulseFigureInput): PulseFigure[] {
  const known = pulse !== null && activity !== null;
  const count = (value: number | undefined) => (known && value !== undefined ? String(value) : NO_VALUE);
  const money = (value: number | undefined) =>
    known && currency !== null && value !== undefined ? format_money_whole(value, currency) : NO_VALUE;
  const figure = (label: string, value: string, detail: string, moduleId: string, disabled = false): PulseFigure => ({
    label,
    value,
    detail: known ? detail : '',
    moduleId,
    disabled,
  });
  const rate = activity?.quoteWinRate30d ?? null;
  const has_inventory = pulse?.hasInventory ?? true;
  const has_work_orders = pulse?.hasWorkOrders ?? true;
  return [
    figure('New leads · 7 days', count(activity?.newLeads7d), 'new opportunities captured', 'leads'),
    figure(
      'Quote win rate · 30 days',
      known && rate !== null ? `${rate}%` : NO_VALUE,
      activity && activity.decidedQuotes30d > 0
        ? `${activity.acceptedQuotes30d} won · ${activity.decidedQuotes30d} decided`
        : 'No decided quotes yet',
      'quotes',
    ),
    figure('Invoices · 7 days', count(activity?.invoicesCreated7d), 'created in the last 7 days', 'invoices'),
    figure('Open tasks', count(pulse?.openTasks), `${pulse?.overdueTasks ?? 0} overdue`, 'tasks'),
    figure(
      'Outstanding',
      money(activity?.outstandingReceivables),
      plural(pulse?.overdueInvoices ?? 0, 'overdue invoice'),
      'invoices',
    ),
    figure(
      'Pipeline',
      money(pulse?.pipelineValue),
      plural(pulse?.activeDeals ?? 0, 'active opportunity', 'active opportunities'),
      'pipeline',
    ),
    figure('Next 7 days', count(pulse?.upcomingEvents), 'scheduled events', 'calendar'),
    figure(
      'Inventory risk',
      count(pulse?.inventoryRisk),
      has_inventory ? `${pulse?.outOfStock ?? 0} out of stock` : 'Not used by this business',
      'inventory',
      known && !has_inventory,
    ),
    figure(
      'Work readiness',
      count(pulse?.workOrdersAtRisk),
      has_work_orders
        ? `${pulse?.readyWorkOrders ?? 0} ready · ${pulse?.upcomingUnreadyWork ?? 0} upcoming unready`
        : 'No work orders yet',
      'work-orders',
      known && !has_work_orders,
    ),
    figure(
      'Purchasing gaps',
      count(pulse?.procurementGapItems),
      has_inventory
        ? `${plural(pulse?.openPurchaseOrders ?? 0, 'open PO')} · ${pulse?.incomingCoveredWorkOrders ?? 0} jobs covered`
        : 'Inventory not used',
      'purchase-orders',
      known && !has_inventory,
    ),
  ];
}

/** The operating radar's rows; inventory and work-order rows only where the business uses them. */
export function radar_rows(pulse: BusinessPulse): RadarRow[] {
  const rows: RadarRow[] = [
    { label: 'Due today', value: String(pulse.dueToday) },
    { label: 'Overdue tasks', value: String(pulse.overdueTasks) },
    { label: 'Stale leads', value: String(pulse.staleLeads) },
    { label: 'Overdue invoices', value: String(pulse.overdueInvoices) },
    { label: 'Active opportunities', value: String(pulse.activeDeals) },
  ];
  if (pulse.hasInventory) {
    rows.push(
      { label: 'Low / out of stock', value: `${pulse.lowStock} / ${pulse.outOfStock}` },
      { label: 'Open purchase orders', value: String(pulse.openPurchaseOrders) },
      { label: 'Purchasing gaps', value: String(pulse.procurementGapItems) },
    );
  }
  if (pulse.hasWorkOrders) {
    rows.push(
      { label: 'Material timing risk', value: String(pulse.workOrdersWithShortages) },
      { label: 'Work orders at risk', value: String(pulse.workOrdersAtRisk) },
      { label: 'Ready work orders', value: String(pulse.readyWorkOrders) },
    );
    if (pulse.incomingCoveredWorkOrders > 0) {
      rows.push({ label: 'Covered by incoming stock', value: String(pulse.incomingCoveredWorkOrders) });
    }
  }
  return rows;
}
