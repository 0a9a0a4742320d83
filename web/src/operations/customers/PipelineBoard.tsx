import type { ReactNode } from 'react';
import type { RecordRow } from '../../shell/records/record_rows';
import { first_field } from '../dashboard/readings';
import { shown_money, type WorkspaceCurrency } from '../../money/currency_display';
import { type BoardColumn, card_contact, counted, tracked_value } from './pipeline_board';
import { sales_amount } from './sales_intelligence';

// Cards drawn per stage at once; the rest are reached by search or in the table.
export const CARDS_PER_STAGE = 50;

export interface PipelineBoardProps {
  columns: readonly BoardColumn<RecordRow>[];
  rows: readonly RecordRow[];
  itemLabel: string;
  industry: string;
  moduleId: string;
  onOpen: (row: RecordRow) => void;
  onMove: (row: RecordRow, stage: string) => void;
  /** Extra buttons of a card (the leads page's conversion). */
  cardActions?: (row: RecordRow) => ReactNode;
  /** The business's currency, for the values. */
  currency: WorkspaceCurrency;
}

/** The stage board: one column per stage, a card per shown record with its stage select. */
export function PipelineBoard({
  columns,
  rows,
  itemLabel,
  industry,
  moduleId,
  onOpen,
  onMove,
  cardActions,
  currency,
}: PipelineBoardProps) {
  const dollars = (amount: number) => shown_money(amount, currency);
  const total = tracked_value(rows);
  const stages = columns.map((column) => column.stage);
  return (
    <section className="pipeline-board" aria-label="Stage board">
      <header>
        <p className="eyebrow">{`LIVE ${itemLabel.toUpperCase()} FLOW`}</p>
        <strong>
          {total > 0 ? `${counted(rows.length, itemLabel)} · ${dollars(total)} tracked value` : 'No value entered yet'}
        </strong>
        <p className="status-text">{`The stages below are selected automatically for ${industry}. Existing custom stages remain visible until you move them.`}</p>
      </header>
      <div className="board-columns">
        {columns.map((column) => (
          <section key={column.stage} className="board-column" aria-label={column.stage}>
            <h3>{column.stage}</h3>
            <p className="status-text">
              {counted(column.items.length, 'item')}
              {column.total !== 0 ? ` · ${dollars(column.total)}` : ''}
            </p>
            {column.items.length === 0 ? <p className="status-text">No items</p> : null}
            {column.items.slice(0, CARDS_PER_STAGE).map((row) => {
              const value = sales_amount(first_field(row.data, 'value'));
              return (
                <article key={row.record.id} className="board-card">
                  <strong>{first_field(row.data, 'record', 'lead', 'name') || 'Untitled'}</strong>
                  <span>{card_contact(row.data)}</span>
                  {first_field(row.data, 'value') ? <span>{dollars(value)}</span> : null}
                  <button
                    type="button"
                    className="button-link"
                    data-tutorial-id={`edit-${moduleId}`}
                    onClick={() => onOpen(row)}
                  >
                    Open details →
                  </button>
                  <label>
                    <span className="visually-hidden">Stage</span>
                    <select
                      aria-label={`Stage of ${first_field(row.data, 'record', 'lead', 'name') || 'Untitled'}`}
                      value={column.stage}
                      data-module={moduleId}
                      onChange={(event) => onMove(row, event.target.value)}
                    >
                      {stages.map((stage) => (
                        <option key={stage} value={stage}>
                          {stage}
                        </option>
                      ))}
                    </select>
                  </label>
                  {cardActions?.(row)}
                </article>
              );
            })}
            {column.items.length > CARDS_PER_STAGE ? (
              <p className="status-text">{`${column.items.length - CARDS_PER_STAGE} more in this stage: search or open the table to see them.`}</p>
            ) : null}
          </section>
        ))}
      </div>
    </section>
  );
}
