// The rows a records screen shows for one module. Opening the screen reads the first rows in
// the order shown and shows them at once; the whole module follows in one more read, for the
// filter, the count and the figures over all records. The screen's own saves and deletes then
// change only their row, so that the module is not listed again after every change: a change
// made while the rest is still on its way is made again on the whole list when it arrives.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { list_module_records } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { next_turn } from '../../data/work_in_turns';
import { customer_action_prefill, take_customer_action } from '../../records/customer_actions';
import { get_module_record } from '../../workflows/store_step';
import { failure_message, use_list_search, type ListLoad, type ListSearch } from '../../ui';
import { count_label } from '../chrome/count_label';
import { with_stored_record, without_record } from './record_list';
import { create_record_filter, to_record_row, to_record_rows_in_turns, type RecordRow } from './record_rows';

/** How many rows are read first, before the rest of the module: more than a screen holds. */
export const FIRST_ROWS = 100;

export type RecordListState =
  | { status: 'loading' }
  | { status: 'failed'; message: string }
  /** The first rows are shown; the rest of the module is still on its way. */
  | { status: 'listing'; rows: readonly RecordRow[] }
  /** Every record of the module. */
  | { status: 'ready'; rows: readonly RecordRow[] };

type RowsChange = (rows: readonly RecordRow[]) => readonly RecordRow[];

export interface RecordListOpening {
  /** Called with every row once the whole module is listed for the first time. */
  on_listed?: (rows: readonly RecordRow[]) => void;
  /** Opens the new-record form; given, a customer quick action waiting for this module opens it prefilled. */
  open_new?: (initial: RecordData) => void;
}

export interface RecordList {
  list: RecordListState;
  /** False once the screen has closed. */
  mounted: RefObject<boolean>;
  /** Lists the module again; answers every row, or null when the list failed or was overtaken. */
  reload: () => Promise<readonly RecordRow[] | null>;
  /** Changes the shown rows in place, or lists the module again when they are not current. */
  change_rows: (change: RowsChange) => Promise<void>;
  /** Shows a record as the store now holds it (replaced, put first when new, removed when gone). */
  show_stored: (record_id: string) => Promise<void>;
}

/** The rows shown, first rows or whole list; none while loading or after a failure. */
export function shown_list_rows(list: RecordListState): readonly RecordRow[] | null {
  return list.status === 'ready' || list.status === 'listing' ? list.rows : null;
}

/**
 * Where the list stands for its placeholder: loading while the first rows are on their way, or
 * while they are listed but none of them is shown (or, with `whole`, until every row is here).
 */
export function placeholder_load(list: RecordListState, shown: number, whole = false): ListLoad {
  if (list.status === 'listing') return whole || shown === 0 ? { status: 'loading' } : { status: 'ready' };
  return list;
}

/**
 * The footer's count of shown rows: "<n> records", and while the rest of the module is on its
 * way, that it is still listing.
 */
export function listed_count_label(list: RecordListState, shown: number): string {
  const count = count_label(shown, 'record');
  return list.status === 'listing' ? `${count} so far, listing the rest…` : count;
}

/**
 * Lists the module when the screen opens (and when business or module change). Once the whole
 * module is listed the first time, `opening.on_listed` receives the rows, and then a customer
 * quick action waiting for this module opens the new-record form through `opening.open_new`.
 */
function useRecordList(workspace_id: string, module_id: string, opening: RecordListOpening = {}): RecordList {
  const [list, set_list] = useState<RecordListState>({ status: 'loading' });
  const mounted = useRef(true);
  const load_sequence = useRef(0);
  const listed_sequence = useRef(0);
  // The changes made while the rest of the module is on its way; null when no list is.
  const changes_while_listing = useRef<RowsChange[] | null>(null);
  // Called once the first rows of a list have been drawn.
  const first_rows_drawn = useRef<(() => void) | null>(null);
  const opening_now = useRef(opening);
  const opened = useRef(false);
  // True while rows of this business and module are on screen.
  const rows_shown = useRef(false);

  useEffect(() => {
    opening_now.current = opening;
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      first_rows_drawn.current?.();
    };
  }, []);

  useEffect(() => {
    if (list.status !== 'listing') return;
    first_rows_drawn.current?.();
    first_rows_drawn.current = null;
  }, [list]);

  // Once per screen: the hand-over of the caller, then a waiting customer quick action.
  const open_once = useCallback(
    (rows: readonly RecordRow[]) => {
      if (opened.current) return;
      opened.current = true;
      const { on_listed, open_new } = opening_now.current;
      on_listed?.(rows);
      if (!open_new) return;
      const action = take_customer_action(workspace_id, module_id);
      if (action) open_new(customer_action_prefill(module_id, action));
    },
    [workspace_id, module_id],
  );

  // A later list (after a failed read of one row) wins over an earlier one still on its way.
  const reload = useCallback(async (): Promise<readonly RecordRow[] | null> => {
    const sequence = ++load_sequence.current;
    const overtaken = () => !mounted.current || sequence !== load_sequence.current;
    changes_while_listing.current = null;
    try {
      let rows: readonly RecordRow[];
      if (rows_shown.current) {
        // Rows on screen stay there until the whole module replaces them.
        const all = await to_record_rows_in_turns(await list_module_records(workspace_id, module_id), overtaken);
        if (all === null || overtaken()) return null;
        rows = all;
        listed_sequence.current = sequence;
        set_list({ status: 'ready', rows });
        open_once(rows);
        return rows;
      }
      const first = await list_module_records(workspace_id, module_id, FIRST_ROWS);
      if (overtaken()) return null;
      rows = first.map(to_record_row);
      listed_sequence.current = sequence;
      rows_shown.current = true;
      if (first.length === FIRST_ROWS) {
        changes_while_listing.current = [];
        // The rest is asked for once the first rows are on screen.
        await new Promise<void>((resolve) => {
          first_rows_drawn.current?.();
          first_rows_drawn.current = resolve;
          set_list({ status: 'listing', rows });
        });
        await next_turn();
        if (overtaken()) return null;
        const records: ModuleRecord[] = await list_module_records(workspace_id, module_id);
        if (overtaken()) return null;
        const all = await to_record_rows_in_turns(records, overtaken);
        if (all === null || overtaken()) return null;
        rows = (changes_while_listing.current ?? []).reduce<readonly RecordRow[]>(
          (current, change) => change(current),
          all,
        );
        changes_while_listing.current = null;
      }
      set_list({ status: 'ready', rows });
      open_once(rows);
      return rows;
    } catch (error) {
      if (overtaken()) return null;
      listed_sequence.current = 0;
      changes_while_listing.current = null;
      rows_shown.current = false;
      set_list({ status: 'failed', message: failure_message(error, 'The records could not be loaded.') });
      return null;
    }
  }, [workspace_id, module_id, open_once]);

  // Another business or module: its rows replace the last one's.
  useEffect(() => {
    opened.current = false;
    rows_shown.current = false;
    set_list({ status: 'loading' });
    void reload();
  }, [reload]);

  // True while the rows shown come from the latest list, with no other list on its way: only
  // then may one row be changed in place (a list read before the change would undo it).
  const rows_current = useCallback(
    () => listed_sequence.current !== 0 && listed_sequence.current === load_sequence.current,
    [],
  );

  // change_rows and show_stored are the same functions from one render to the next, so that a
  // screen's row callbacks built on them stay the same too (and its rows are not drawn again for nothing).
  const change_rows = useCallback(
    async (change: RowsChange): Promise<void> => {
      if (!mounted.current) return;
      if (!rows_current()) {
        await reload();
        return;
      }
      changes_while_listing.current?.push(change);
      set_list((current) =>
        current.status === 'ready' || current.status === 'listing'
          ? { ...current, rows: change(current.rows) }
          : current,
      );
    },
    [rows_current, reload],
  );

  // The row is read back rather than taken from the form, since a follow-up may have changed it.
  const show_stored = useCallback(
    async (record_id: string): Promise<void> => {
      if (!mounted.current) return;
      if (!rows_current()) {
        await reload();
        return;
      }
      let stored: ModuleRecord | null;
      try {
        stored = await get_module_record(workspace_id, module_id, record_id);
      } catch {
        await reload();
        return;
      }
      return change_rows((rows) => (stored ? with_stored_record(rows, stored) : without_record(rows, record_id)));
    },
    [workspace_id, module_id, rows_current, reload, change_rows],
  );

  return { list, mounted, reload, change_rows, show_stored };
}

export const use_record_list = useRecordList;

/** The search over the rows of a module's list, its box named after the module. */
function useRecordSearch(list: RecordListState, module: Pick<ModuleDefinition, 'id' | 'label'>): ListSearch<RecordRow> {
  const filter_rows = useMemo(() => create_record_filter(), []);
  const name = module.label.toLowerCase();
  return use_list_search(shown_list_rows(list), filter_rows, {
    placeholder: `Search ${name}...`,
    label: `Search ${name}`,
    tutorialId: `search-${module.id}`,
  });
}

export const use_record_search = useRecordSearch;
