// What the production panel shows besides its form: the stock changes of a reviewed request, and
// the history of recent completions with the details of the one chosen.
import type { ProductionItem, ProductionRequest } from '../production_request';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { shown_moment } from './shown_dates';

/** A record as the hosted overview answers it. */
export interface RawRecord {
  id: string;
  updated_at: string;
  data_json: string;
}

export interface Completion {
  id: string;
  status: string;
  created_at: string;
  snapshot?: {
    order_number?: string;
    inputs?: { inventory_id: string; quantity: number; unit: string; item: string }[];
    output?: { good_quantity: number; scrap_quantity: number; unit: string; item: string };
    notes?: string;
    job_id?: string;
  };
}

/** An inventory record as the review needs it. */
export function to_item(record: RawRecord): ProductionItem {
  const data = parse_record_data(record.data_json);
  return {
    id: record.id,
    item: record_text(data, 'item'),
    sku: record_text(data, 'sku'),
    unit: record_text(data, 'unit'),
  };
}

/** An item as the panel names it: its name, SKU and unit ("each" when it has none). */
export const item_label = (item: ProductionItem | undefined) =>
  item ? [item.item, item.sku, item.unit.trim().toLowerCase() || 'each'].filter((part) => part).join(' · ') : '';

const local_day = (iso: string) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleDateString();
};

export /** The stock changes a reviewed request makes, as the review shows them. */
function ReviewLines({ request, items }: { request: ProductionRequest; items: ProductionItem[] }) {
  const find = (id: string) => items.find((item) => item.id === id);
  const { output } = request;
  return (
    <ul>
      {request.inputs.map((input) => (
        <li key={input.inventory_id}>
          Consume {input.quantity} {input.expected_unit} · {item_label(find(input.inventory_id))}
        </li>
      ))}
      <li>
        Add {output.good_quantity} good {output.expected_unit} · {item_label(find(output.inventory_id))}. Record{' '}
        {output.scrap_quantity} scrap without adding it to stock.
      </li>
      {request.notes ? <li>{request.notes}</li> : null}
    </ul>
  );
}

export function ProductionHistory({
  completions,
  chosen,
  disabled,
  onChoose,
}: {
  completions: Completion[];
  chosen: Completion | null;
  disabled: boolean;
  onChoose: (completion: Completion) => void;
}) {
  return (
    <section aria-label="Completed production history">
      <h3>Completed production history</h3>
      <p className="muted">Showing up to 100 recent matching completions. Search by order number for older history.</p>
      {completions.length === 0 ? (
        <p className="muted">No production has been completed here yet.</p>
      ) : (
        <div className="button-row">
          {completions.map((completion) => (
            <button
              key={completion.id}
              type="button"
              className="button-ghost"
              disabled={disabled}
              onClick={() => onChoose(completion)}
            >
              {completion.snapshot?.order_number ?? ''} · {local_day(completion.created_at)}
            </button>
          ))}
        </div>
      )}
      {chosen && chosen.status === 'posted' ? <CompletionDetails completion={chosen} /> : null}
    </section>
  );
}

function CompletionDetails({ completion }: { completion: Completion }) {
  const snapshot = completion.snapshot ?? {};
  const output = snapshot.output;
  return (
    <div className="receiving-line" aria-label="Completion details">
      <strong>{snapshot.order_number ?? ''}</strong>
      <p>Completed {shown_moment(completion.created_at)}</p>
      <ul>
        {(snapshot.inputs ?? []).map((input) => (
          <li key={input.inventory_id}>
            Consumed {input.quantity} {input.unit} · {input.item}
          </li>
        ))}
        {output ? (
          <li>
            Produced {output.good_quantity} good {output.unit} and {output.scrap_quantity} scrap {output.unit} ·{' '}
            {output.item}
          </li>
        ) : null}
      </ul>
      {snapshot.notes ? <p>{snapshot.notes}</p> : null}
      {snapshot.job_id ? <p>Linked job: {snapshot.job_id}</p> : null}
    </div>
  );
}
