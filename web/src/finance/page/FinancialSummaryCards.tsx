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
  /** Null while the records are still being listed: each figure then reads "…". */
  summary: FinancialSummary | null;
  money: (amount: number) => string;
}) {
  const figure = (value: (summary: FinancialSummary) => number, shown: (value: number) => string = money) =>
    summary ? shown(value(summary)) : '…';
  const cards: [string, string][] = [[AMOUNT_LABEL[moduleId], figure((s) => s.amount)]];
  if (moduleId === 'invoices')
    cards.push(['Paid', figure((s) => s.paid)], ['Outstanding', figure((s) => s.outstanding)]);
  if (moduleId === 'quotes') cards.push(['Accepted value', figure((s) => s.acceptedValue)]);
  cards.push(['Records', figure((s) => s.records, String)]);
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
