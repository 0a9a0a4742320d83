// My Work: the launcher in the daily-work toolbar and the floating queue of the active
// business's open tasks, with a quick add and a one-click Done. It follows the business
// chosen in the switcher and keeps nothing of its own: every opening and change reloads.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import type { ModuleRecord } from '../../data/types';
import { display_locale } from '../../money/locale';
import { open_shell_page, use_active_business } from '../../shell/active_business';
import { failure_message, Modal, visible_row_window } from '../../ui';
import { use_save_follow_ups } from '../../shell/records/use_save_follow_ups';
import {
  ADD_FAILED,
  DONE_FAILED,
  LOAD_FAILED,
  finish_quick_add,
  load_task_queue,
  quick_add_for,
  store_quick_add,
  store_task_done,
  type QuickAdd,
} from './my_work_actions';
import {
  BUCKET_LABELS,
  FILTER_AFTER_QUICK_ADD,
  QUICK_ADD_MAX_LENGTH,
  QUICK_DUE_CHOICES,
  attention_count,
  business_line,
  due_line,
  filter_hint,
  my_work_view,
  quick_task_data,
  related_line,
  type MyWorkFilter,
} from './my_work_view';
import type { QuickDue, TaskQueueItem } from './task_queue';
import './my_work.css';

export const TASK_CARD_HEIGHT = 112;
const LIST_HEIGHT = 360;

interface Loaded {
  business_id: string;
  queue: TaskQueueItem[];
  records: ReadonlyMap<string, ModuleRecord>;
  at: Date;
}

/** The launcher and, while open, the My Work dialog; nothing without an active business. */
export function MyWorkPanel() {
  const business = use_active_business();
  const [open, set_open] = useState(false);
  const [filter, set_filter] = useState<MyWorkFilter>('attention');
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [loading, set_loading] = useState(false);
  const [error, set_error] = useState('');
  const [text, set_text] = useState('');
  const [due, set_due] = useState<QuickDue>('today');
  const [adding, set_adding] = useState(false);
  const [saving_id, set_saving_id] = useState<string | null>(null);
  const load_ticket = useRef(0);
  const busy = useRef({ add: false, done: false });
  const unfinished_add = useRef<QuickAdd | null>(null);
  const business_id = business.id;

  // `after_follow_up`: the read again after a follow-up keeps the sentence shown (of a follow-up
  // that failed) and the queue in view until the new one is read, so that the dialog neither
  // flashes nor changes its size under the pointer when nothing in it changed.
  const reload = useCallback(
    async (after_follow_up = false): Promise<void> => {
      const ticket = ++load_ticket.current;
      if (!after_follow_up) set_error('');
      if (!business_id) {
        set_loaded(null);
        set_loading(false);
        return;
      }
      if (!after_follow_up) set_loading(true);
      try {
        const at = new Date();
        const { queue, records } = await load_task_queue(business_id, at);
        if (ticket === load_ticket.current) set_loaded({ business_id, queue, records, at });
      } catch (failure) {
        if (ticket === load_ticket.current) set_error(failure_message(failure, LOAD_FAILED));
      } finally {
        if (ticket === load_ticket.current) set_loading(false);
      }
    },
    [business_id],
  );

  // A quick add or a Done answers once the task is stored: the queue shows it at once, and the
  // follow-up (the workflow engine: a recurring task's next occurrence) runs after the next
  // frame, the queue read again after it. A failed follow-up is said in the panel; a quick add
  // whose follow-up failed gets its text back, so that adding it again retries the follow-up.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const follow_ups = use_save_follow_ups(mounted, () => reload(true));

  // A new business clears the typed task and loads its queue (for the badge too).
  useEffect(() => {
    set_text('');
    unfinished_add.current = null;
    void reload();
    // A load still on its way when the panel goes (or the business changes) is answered to no one.
    return () => {
      load_ticket.current += 1;
    };
  }, [reload]);

  if (!business_id) return null;
  const current = loaded?.business_id === business_id ? loaded : null;
  const view = my_work_view(current?.queue ?? [], filter);
  const attention = attention_count(view.counts);

  const launch = () => {
    set_open(true);
    void reload();
  };

  const quick_add = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = text.trim();
    if (!business_id || trimmed === '' || busy.current.add) return;
    busy.current.add = true;
    set_adding(true);
    set_error('');
    const data = quick_task_data(trimmed, due, new Date());
    const add = quick_add_for(data, unfinished_add.current);
    unfinished_add.current = add;
    try {
      const id = await store_quick_add(business_id, add, data);
      unfinished_add.current = null;
      set_text('');
      set_filter(FILTER_AFTER_QUICK_ADD[due]);
      await reload();
      follow_ups.start(
        id,
        () => finish_quick_add(business_id, add),
        (failure) => {
          unfinished_add.current = add;
          set_error(failure_message(failure, ADD_FAILED));
          set_text((typed) => (typed === '' ? trimmed : typed));
        },
      );
    } catch (failure) {
      set_error(failure_message(failure, ADD_FAILED));
    } finally {
      busy.current.add = false;
      set_adding(false);
    }
  };

  const done = async (item: TaskQueueItem) => {
    const record = current?.records.get(item.id);
    if (!business_id || !record || busy.current.done) return;
    busy.current.done = true;
    set_saving_id(item.id);
    set_error('');
    try {
      const follow_up = await store_task_done(record);
      await reload();
      follow_ups.start(item.id, follow_up, (failure) => set_error(failure_message(failure, DONE_FAILED)));
    } catch (failure) {
      set_error(failure_message(failure, DONE_FAILED));
    } finally {
      busy.current.done = false;
      set_saving_id(null);
    }
  };

  const open_tasks = () => {
    if (open_shell_page('tasks')) set_open(false);
  };

  return (
    <>
      <button
        type="button"
        className={attention > 0 ? 'button-ghost my-work-launcher needs-attention' : 'button-ghost my-work-launcher'}
        onClick={launch}
      >
        My Work
        {attention > 0 ? (
          <span className="badge danger my-work-badge" aria-label={`${attention} tasks need attention`}>
            {attention}
          </span>
        ) : null}
      </button>
      {open ? (
        <Modal
          eyebrow="MY WORK"
          title="What needs to get done"
          subtitle={business_line(business.name, view.counts.open)}
          ariaLabel="My Work task queue"
          closeLabel="Close My Work"
          onClose={() => set_open(false)}
        >
          <form className="my-work-quick-add" onSubmit={(event) => void quick_add(event)}>
            <label htmlFor="my-work-quick-add-text">Quick add</label>
            <div className="my-work-quick-add-row">
              <input
                id="my-work-quick-add-text"
                type="text"
                placeholder="What needs to get done?"
                maxLength={QUICK_ADD_MAX_LENGTH}
                value={text}
                onChange={(event) => set_text(event.target.value)}
              />
              <select
                aria-label="Quick task due date"
                value={due}
                onChange={(event) => set_due(event.target.value as QuickDue)}
              >
                {QUICK_DUE_CHOICES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
              <button type="submit" className="button-primary" disabled={adding || text.trim() === ''}>
                {adding ? 'Adding…' : '+ Add'}
              </button>
            </div>
          </form>
          <div className="my-work-filters" role="group" aria-label="Task views">
            {view.filters.map((entry) => (
              <button
                key={entry.id}
                type="button"
                className={entry.id === filter ? 'button-primary' : 'button-ghost'}
                aria-pressed={entry.id === filter}
                onClick={() => set_filter(entry.id)}
              >
                {entry.label} <span className="my-work-filter-count">{entry.count}</span>
              </button>
            ))}
          </div>
          {error ? (
            <p className="alert" role="alert">
              {error}
            </p>
          ) : null}
          {loading ? (
            <p className="status-text my-work-state" role="status">
              Refreshing your work queue…
            </p>
          ) : view.items.length === 0 ? (
            <div className="my-work-state">
              <strong>No tasks in this view.</strong>
              <p className="muted">{filter_hint(filter)}</p>
            </div>
          ) : (
            <TaskCards
              items={view.items}
              filter={filter}
              now={current?.at ?? new Date()}
              savingId={saving_id}
              onDone={(item) => void done(item)}
            />
          )}
          <footer className="my-work-footer">
            <p className="muted">
              Quick-added tasks are assigned to Owner with Medium priority. Open Tasks to add details or recurrence.
            </p>
            <button type="button" className="button-ghost" onClick={open_tasks}>
              Open full Tasks →
            </button>
          </footer>
        </Modal>
      ) : null}
    </>
  );
}

function repeats(item: TaskQueueItem): boolean {
  const value = item.recurrence.trim().toLowerCase();
  return value !== '' && value !== 'none';
}

interface TaskCardsProps {
  items: readonly TaskQueueItem[];
  filter: MyWorkFilter;
  now: Date;
  savingId: string | null;
  onDone: (item: TaskQueueItem) => void;
}

/** The cards of one view; only those in sight (and a few around them) are in the page. */
function TaskCards({ items, filter, now, savingId, onDone }: TaskCardsProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scroll_top, set_scroll_top] = useState(0);
  const locale = display_locale();

  // Another view starts at its top.
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    set_scroll_top(0);
  }, [filter]);

  const { first, last } = visible_row_window(items.length, scroll_top, LIST_HEIGHT, TASK_CARD_HEIGHT);
  return (
    <div
      className="my-work-list"
      ref={scroller}
      style={{ maxHeight: LIST_HEIGHT }}
      onScroll={(event) => set_scroll_top(event.currentTarget.scrollTop)}
    >
      <ul style={{ height: items.length * TASK_CARD_HEIGHT }}>
        {items.slice(first, last).map((item, offset) => (
          <li
            key={item.id}
            className={`my-work-card bucket-${item.bucket}`}
            style={{ top: (first + offset) * TASK_CARD_HEIGHT, height: TASK_CARD_HEIGHT }}
          >
            <div className="my-work-card-tags">
              <span className={`badge my-work-bucket-${item.bucket}`}>{BUCKET_LABELS[item.bucket]}</span>
              <span className="badge">{item.priority}</span>
              {repeats(item) ? <span className="badge">{`↻ ${item.recurrence}`}</span> : null}
            </div>
            <strong className="my-work-card-title">{item.task}</strong>
            <span className="muted my-work-card-line">{related_line(item)}</span>
            <span className="muted my-work-card-line">{due_line(item.dueDate, now, locale)}</span>
            <button
              type="button"
              className="button-ghost my-work-done"
              disabled={savingId !== null}
              onClick={() => onDone(item)}
            >
              {savingId === item.id ? 'Saving…' : '✓ Done'}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
