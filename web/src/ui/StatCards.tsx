import type { ReactNode } from 'react';

export interface StatCard {
  label: string;
  value: ReactNode;
  /** A line under the figure saying what it counts. */
  note?: ReactNode;
  /** The value is words rather than a figure, set smaller. */
  text?: boolean;
}

/** A row of figure cards: a label, the figure and an optional note under it. */
export function StatCards({ cards, className = 'stat-grid' }: { cards: readonly StatCard[]; className?: string }) {
  return (
    <div className={className}>
      {cards.map((card) => (
        <div className="stat-card" key={card.label}>
          <div className="stat-label">{card.label}</div>
          <div className={card.text ? 'stat-value stat-text' : 'stat-value'}>{card.value}</div>
          {card.note === undefined ? null : (
            <p className="stat-note" title={typeof card.note === 'string' ? card.note : undefined}>
              {card.note}
            </p>
          )}
        </div>
      ))}
    </div>
  );
}
