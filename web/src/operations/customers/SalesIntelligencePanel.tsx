import type { SalesSignal, SalesSnapshot } from './sales_intelligence';
import { shown_money, type WorkspaceCurrency } from '../../money/currency_display';
import { plural_label } from './pipeline_board';

export interface SalesIntelligencePanelProps {
  snapshot: SalesSnapshot;
  itemLabel: string;
  onOpen: (signal: SalesSignal) => void;
  onFollowUp: (signal: SalesSignal) => void;
  /** The business's currency, for the values. */
  currency: WorkspaceCurrency;
}

/** The ranked queue of what should move next, over all records of the module. */
export function SalesIntelligencePanel({
  snapshot,
  itemLabel,
  onOpen,
  onFollowUp,
  currency,
}: SalesIntelligencePanelProps) {
  const dollars = (amount: number) => shown_money(amount, currency);
  const figures: [string, string][] = [
    [`Active ${plural_label(itemLabel)}`, String(snapshot.activeCount)],
    ['Active value', dollars(snapshot.activeValue)],
    ['Stalled', String(snapshot.staleCount)],
    ['Follow-ups overdue', String(snapshot.overdueFollowUps)],
    ['Closing ≤ 7 days', String(snapshot.closingSoon)],
  ];
  return (
    <section className="sales-intelligence" aria-label="Sales Intelligence">
      <header className="sales-intelligence-head">
        <div>
          <p className="eyebrow">SALES INTELLIGENCE</p>
          <h2>What should move next</h2>
          <p className="page-subtitle">
            Local scoring uses stage, value, follow-up timing, close dates, and record activity. It never changes a deal
            without your approval.
          </p>
        </div>
        <span className="badge">{`${snapshot.needsAttention} need attention`}</span>
      </header>
      <dl className="sales-figures">
        {figures.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <h3>Priority queue</h3>
      <p className="status-text">Highest-risk and highest-opportunity records first</p>
      {snapshot.signals.length === 0 ? (
        <p className="status-text">Add active leads or opportunities and Ostrabel will rank what deserves attention.</p>
      ) : (
        <ol className="sales-queue">
          {snapshot.signals.map((signal) => {
            const title =
              [signal.item.data.record, signal.item.data.lead, signal.item.data.name].find(
                (value) => typeof value === 'string' && value.trim() !== '',
              ) ?? 'Untitled';
            return (
              <li key={signal.item.record.id} className={`sales-signal sales-signal-${signal.level}`}>
                <span className="sales-score">{signal.score}</span>
                <strong>{title}</strong>
                <span className="sales-label">{signal.label}</span>
                <p>{`${signal.detail} Suggested action: ${signal.nextAction}.`}</p>
                <p className="status-text">
                  {[
                    signal.stage || 'No stage',
                    signal.value > 0 ? dollars(signal.value) : '',
                    `${signal.daysSinceUpdate} ${signal.daysSinceUpdate === 1 ? 'day' : 'days'} since update`,
                  ]
                    .filter((part) => part !== '')
                    .join(' · ')}
                </p>
                <div className="button-row">
                  <button type="button" className="button-ghost" onClick={() => onOpen(signal)}>
                    Open
                  </button>
                  <button type="button" className="button-primary" onClick={() => onFollowUp(signal)}>
                    Create follow-up task
                  </button>
                </div>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
