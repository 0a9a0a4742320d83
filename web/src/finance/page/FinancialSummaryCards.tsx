import type { FinancialSummary } from '../documents/financial_summary';
import type { FinancialModuleId } from '../documents/financial_modules';

const AMOUNT_LABEL: Record<FinancialModuleId, string> = {
  expenses: 'Total expenses',
  quotes: 'Total quoted',
  invoices: 'Total invoiced',
};

/** The summary figures of a financial module. */
export function FinancialSummaryCards({
  moduleId,
  summary,
  money,
}: {
  moduleId: FinancialModuleId;
  summary: FinancialSummary;
  money: (amount: number) => string;
}) {
  const cards: [string, string][] = [[AMOUNT_LABEL[moduleId], money(summary.amount)]];
  if (moduleId === 'invoices') cards.push(['Paid', money(summary.paid)], ['Outstanding', money(summary.outstanding)]);
  if (moduleId === 'quotes') cards.push(['Accepted value', money(summary.acceptedValue)]);
  cards.push(['Records', String(summary.records)]);
  return (
    <div className="stat-grid financial-summary">
      {cards.map(([label, value]) => (
        <div className="stat-card" key={label}>
          <div className="stat-label">{label}</div>
          <div className="stat-value">{value}</div>
        </div>
      ))}
    </div>
  );
}
