// Completing a production order in shared mode: the materials actually consumed and the good and
// scrap output entered, reviewed as stock changes, and kept in the saved-request outbox until the
// server confirms the completion; then the history of recent completions.
import { useEffect, useState } from 'react';
import { call_manufacturing_command } from '../../account/cloud/hosted_commands';
import { production_user } from '../../account/cloud/production_user';
import { current_session } from '../../account/session/operations';
import { SESSION_KEY } from '../../account/session/store';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { InputField, SelectField, TextAreaField } from '../../ui';
import {
  parse_saved_production,
  production_confirmed,
  production_key,
  production_outcome_message,
  review_production,
  PRODUCTION_NOT_VERIFIED,
  type ProductionEntries,
  type ProductionItem,
  type ProductionRequest,
} from '../production_request';
import { shown_moment } from './shown_dates';
import { ConfirmCheck } from './ConfirmCheck';
import { use_outbox_dialog } from './use_outbox_dialog';
import './stock_pages.css';

const FAILED = 'The production request could not be confirmed. Keep it and retry.';
const RESET =
  'Your sign-in changed. Reopen production for the current account. The previous account’s pending request has been preserved.';
const FINISHED = new Set(['complete', 'completed', 'cancelled', 'canceled']);

interface RawRecord {
  id: string;
  updated_at: string;
  data_json: string;
}

interface Completion {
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

interface Overview {
  orders: RawRecord[];
  inventory: RawRecord[];
  completions: Completion[];
  canComplete: boolean;
  inventoryComplete: boolean;
}

const blank_entries = (): ProductionEntries => ({
  order: null,
  confirmed: false,
  materials: [{ inventory_id: '', quantity: '' }],
  output: { inventory_id: '', good: '', scrap: '0' },
  notes: '',
});

function to_item(record: RawRecord): ProductionItem {
  const data = parse_record_data(record.data_json);
  return {
    id: record.id,
    item: record_text(data, 'item'),
    sku: record_text(data, 'sku'),
    unit: record_text(data, 'unit'),
  };
}

const item_label = (item: ProductionItem | undefined) =>
  item ? [item.item, item.sku, item.unit.trim().toLowerCase() || 'each'].filter((part) => part).join(' · ') : '';

const local_day = (iso: string) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleDateString();
};

/** The stock changes a reviewed request makes, as the review shows them. */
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

export function ProductionPanel({ workspaceId }: { workspaceId: string }) {
  const [overview, set_overview] = useState<Overview | null>(null);
  const [search, set_search] = useState('');
  const [entries, set_entries] = useState<ProductionEntries>(blank_entries);
  const [review, set_review] = useState<ProductionRequest | null>(null);
  const [chosen, set_chosen] = useState<Completion | null>(null);
  const [reset, set_reset] = useState(false);

  const read_overview = async (user: string, order_search: string) => {
    const payload = order_search.trim() ? { order_search: order_search.trim() } : {};
    set_overview((await call_manufacturing_command(workspaceId, 'overview', payload, user)) as unknown as Overview);
  };

  /** Fails and resets the panel when someone else is signed in now. */
  const same_user = async (user: string) => {
    const session = await current_session().catch(() => null);
    if (session?.user.id === user) return;
    set_reset(true);
    throw new Error(RESET);
  };

  const outbox = use_outbox_dialog<ProductionRequest>(
    {
      user: production_user,
      key: (user) => production_key(user, workspaceId),
      changed_message: 'A different tab changed the saved request. Reopen production.',
      watch_message: 'A different tab changed the saved production request. Reopen this page.',
      parse_saved: parse_saved_production,
      load: async (user) => {
        await read_overview(user, '');
        await same_user(user);
      },
      load_failure_blocks: true,
      fallback: FAILED,
    },
    [workspaceId],
  );
  const { saved, busy, user_id } = outbox;
  const blocked = outbox.blocked || reset;

  useEffect(() => {
    const listen = (event: StorageEvent) => {
      if (event.key === null || event.key === SESSION_KEY) set_reset(true);
    };
    window.addEventListener('storage', listen);
    return () => window.removeEventListener('storage', listen);
  }, []);

  const items = overview ? overview.inventory.map(to_item) : [];
  const can_complete = overview?.canComplete === true && !busy && !blocked;
  const change = (patch: Partial<ProductionEntries>, untick = true) =>
    set_entries((current) => ({
      ...current,
      ...patch,
      confirmed: untick ? false : (patch.confirmed ?? current.confirmed),
    }));
  const set_material = (index: number, patch: Partial<ProductionEntries['materials'][number]>) =>
    change({ materials: entries.materials.map((row, n) => (n === index ? { ...row, ...patch } : row)) });

  const refresh = () =>
    void outbox.run(async () => {
      await same_user(user_id);
      await read_overview(user_id, search);
      await same_user(user_id);
    });

  const start_review = () => {
    outbox.set_status('');
    try {
      set_review(review_production(entries, items));
      outbox.set_error('');
    } catch (failure) {
      outbox.set_error(failure instanceof Error ? failure.message : FAILED);
    }
  };

  const complete = (checking: boolean) => {
    const request = saved ?? review;
    if (!request || blocked) return;
    void outbox.send({
      request,
      send: async (sent) => {
        await same_user(user_id);
        const answer = await call_manufacturing_command(
          workspaceId,
          checking ? 'cancel_request' : 'complete',
          sent as unknown as Record<string, unknown>,
          user_id,
        );
        await same_user(user_id);
        return answer;
      },
      confirms: (answer, sent) => production_confirmed(answer, sent, workspaceId),
      not_confirmed_message: PRODUCTION_NOT_VERIFIED,
      confirmed: async (answer) => {
        const completion = answer.completion as Completion;
        set_review(null);
        set_entries((current) => ({ ...current, confirmed: false }));
        if (completion.status === 'posted') {
          set_chosen(completion);
          set_entries((current) => ({ ...current, order: null }));
        }
        outbox.set_status(production_outcome_message(answer));
        await read_overview(user_id, search);
      },
    });
  };

  const open_orders = (overview?.orders ?? []).filter((order) => {
    const status = record_text(parse_record_data(order.data_json), 'status').toLowerCase();
    return !FINISHED.has(status);
  });
  const order_label = (order: RawRecord) => {
    const data = parse_record_data(order.data_json);
    return `${record_text(data, 'number') || order.id} · ${record_text(data, 'product') || record_text(data, 'customer')}`;
  };
  const item_options = (placeholder: string) => (
    <>
      <option value="">{placeholder}</option>
      {items.map((item) => (
        <option key={item.id} value={item.id}>
          {item_label(item)}
        </option>
      ))}
    </>
  );
  const disabled = busy || blocked;
  const error = reset ? RESET : outbox.error;

  return (
    <section className="card production-panel" aria-labelledby="production-heading">
      <h2 id="production-heading">Complete production</h2>
      <p className="muted">
        Record actual material use and finished output for a synced production order. Add materials and finished
        products in Inventory first. This action requires an online owner or admin account.
      </p>
      {error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : null}
      {outbox.status && !reset ? (
        <p className="status-text success" role="status">
          {outbox.status}
        </p>
      ) : null}
      {reset ? null : (
        <>
          <form
            className="record-form-grid"
            role="search"
            onSubmit={(event) => {
              event.preventDefault();
              refresh();
            }}
          >
            <InputField
              label="Find production order"
              maxLength={200}
              placeholder="Order number or product"
              value={search}
              disabled={disabled}
              onChange={set_search}
            />
            <div className="button-row">
              <button type="submit" className="button-ghost" disabled={disabled}>
                Refresh production
              </button>
            </div>
          </form>
          {overview && !overview.inventoryComplete ? (
            <p className="alert alert-warning">
              This inventory has more than 5,000 products. Completion is paused until a larger catalog can be reviewed
              safely. Contact support.
            </p>
          ) : null}
          {saved ? (
            <section className="alert alert-warning" aria-label="Recover saved completion">
              <strong>Recover saved completion</strong>
              <p>This request is kept until the server confirms completion or cancellation.</p>
              <ReviewLines request={saved} items={items} />
              <div className="button-row">
                <button
                  type="button"
                  className="button-primary"
                  disabled={!can_complete}
                  onClick={() => complete(false)}
                >
                  Retry saved completion
                </button>
                <button type="button" className="button-ghost" disabled={!can_complete} onClick={() => complete(true)}>
                  Recover or cancel pending request
                </button>
              </div>
            </section>
          ) : review ? (
            <section className="receiving-line" aria-label="Review stock changes">
              <h3>Review stock changes</h3>
              <ReviewLines request={review} items={items} />
              <p className="muted">
                Completion preserves the order and quantities in history. Materials and output are saved together.
              </p>
              <div className="button-row">
                <button type="button" className="button-ghost" disabled={disabled} onClick={() => set_review(null)}>
                  Back to quantities
                </button>
                <button
                  type="button"
                  className="button-primary"
                  disabled={!can_complete}
                  onClick={() => complete(false)}
                >
                  Confirm production completion
                </button>
              </div>
            </section>
          ) : overview?.canComplete ? (
            <form
              className="record-form-grid"
              aria-label="Production completion"
              noValidate
              onSubmit={(event) => {
                event.preventDefault();
                start_review();
              }}
            >
              <SelectField
                label="Production order"
                required
                value={entries.order?.id ?? ''}
                disabled={disabled}
                onChange={(id) => {
                  const order = open_orders.find((row) => row.id === id);
                  change({ order: order ? { id: order.id, updated_at: order.updated_at } : null });
                }}
              >
                <option value="">Choose an unfinished production order</option>
                {open_orders.map((order) => (
                  <option key={order.id} value={order.id}>
                    {order_label(order)}
                  </option>
                ))}
              </SelectField>
              <p className="muted field-wide">
                The list shows up to 500 recently updated matching orders. Search by order number to find an older
                order.
              </p>
              <fieldset className="receiving-line field-wide">
                <legend>Actual materials consumed</legend>
                {entries.materials.map((row, index) => (
                  <div className="record-form-grid" key={index}>
                    <SelectField
                      label={`Material ${index + 1}`}
                      value={row.inventory_id}
                      disabled={disabled}
                      onChange={(value) => set_material(index, { inventory_id: value })}
                    >
                      {item_options('Choose a material')}
                    </SelectField>
                    <InputField
                      label="Quantity consumed"
                      inputMode="decimal"
                      value={row.quantity}
                      disabled={disabled}
                      onChange={(value) => set_material(index, { quantity: value })}
                    />
                    {entries.materials.length > 1 ? (
                      <button
                        type="button"
                        className="button-ghost"
                        disabled={disabled}
                        onClick={() => change({ materials: entries.materials.filter((_, n) => n !== index) })}
                      >
                        Remove material {index + 1}
                      </button>
                    ) : null}
                  </div>
                ))}
                <button
                  type="button"
                  className="button-ghost"
                  disabled={disabled || entries.materials.length >= 100}
                  onClick={() =>
                    change({ materials: [...entries.materials, { inventory_id: '', quantity: '' }] }, false)
                  }
                >
                  Add material
                </button>
              </fieldset>
              <fieldset className="receiving-line field-wide">
                <legend>Actual output</legend>
                <SelectField
                  label="Finished product"
                  value={entries.output.inventory_id}
                  disabled={disabled}
                  onChange={(value) => change({ output: { ...entries.output, inventory_id: value } })}
                >
                  {item_options('Choose a finished product')}
                </SelectField>
                <InputField
                  label="Good quantity"
                  inputMode="decimal"
                  value={entries.output.good}
                  disabled={disabled}
                  onChange={(value) => change({ output: { ...entries.output, good: value } })}
                />
                <InputField
                  label="Scrap quantity"
                  inputMode="decimal"
                  value={entries.output.scrap}
                  disabled={disabled}
                  onChange={(value) => change({ output: { ...entries.output, scrap: value } })}
                />
                <p className="muted">Scrap is documented as rejected output and is never added to usable inventory.</p>
              </fieldset>
              <TextAreaField
                label="Production notes"
                maxLength={4000}
                rows={2}
                value={entries.notes}
                disabled={disabled}
                onChange={(value) => change({ notes: value })}
              />
              <ConfirmCheck
                text="I checked the actual material consumption, good output and scrap."
                checked={entries.confirmed}
                disabled={disabled}
                onChange={(checked) => change({ confirmed: checked }, false)}
              />
              <div className="button-row field-wide">
                <button type="submit" className="button-primary" disabled={disabled || !entries.confirmed}>
                  Review production completion
                </button>
              </div>
            </form>
          ) : overview ? (
            <p className="muted">Owners and admins can record production. You can review completed orders below.</p>
          ) : null}
          {overview ? (
            <section aria-label="Completed production history">
              <h3>Completed production history</h3>
              <p className="muted">
                Showing up to 100 recent matching completions. Search by order number for older history.
              </p>
              {overview.completions.length === 0 ? (
                <p className="muted">No production has been completed here yet.</p>
              ) : (
                <div className="button-row">
                  {overview.completions.map((completion) => (
                    <button
                      key={completion.id}
                      type="button"
                      className="button-ghost"
                      disabled={disabled}
                      onClick={() => set_chosen(completion)}
                    >
                      {completion.snapshot?.order_number ?? ''} · {local_day(completion.created_at)}
                    </button>
                  ))}
                </div>
              )}
              {chosen && chosen.status === 'posted' ? <CompletionDetails completion={chosen} /> : null}
            </section>
          ) : null}
        </>
      )}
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
