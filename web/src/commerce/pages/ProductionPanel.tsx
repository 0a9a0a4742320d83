// Completing a production order in shared mode: the materials actually consumed and the good and
// scrap output entered, reviewed as stock changes, and kept in the saved-request outbox until the
// server confirms the completion; then the history of recent completions.
import { useEffect, useState } from 'react';
import { call_manufacturing_command } from '../../account/cloud/hosted_commands';
import { production_user } from '../../account/cloud/production_user';
import { current_session } from '../../account/session/operations';
import { SESSION_KEY } from '../../account/session/store';
import { InputField } from '../../ui';
import {
  parse_saved_production,
  production_confirmed,
  production_key,
  production_outcome_message,
  review_production,
  PRODUCTION_NOT_VERIFIED,
  type ProductionEntries,
  type ProductionRequest,
} from '../production_request';
import { use_outbox_dialog } from './use_outbox_dialog';
import './stock_pages.css';

const FAILED = 'The production request could not be confirmed. Keep it and retry.';
const RESET =
  'Your sign-in changed. Reopen production for the current account. The previous account’s pending request has been preserved.';

import { ProductionForm } from './ProductionForm';
import { ProductionHistory, ReviewLines, to_item, type Completion, type RawRecord } from './ProductionViews';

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
            <ProductionForm
              entries={entries}
              change={change}
              orders={overview.orders}
              items={items}
              disabled={disabled}
              onReview={start_review}
            />
          ) : overview ? (
            <p className="muted">Owners and admins can record production. You can review completed orders below.</p>
          ) : null}
          {overview ? (
            <ProductionHistory
              completions={overview.completions}
              chosen={chosen}
              disabled={disabled}
              onChoose={set_chosen}
            />
          ) : null}
        </>
      )}
    </section>
  );
}
