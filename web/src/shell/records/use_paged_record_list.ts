// The rows of a records screen that never reads its module whole: the first rows are read on
// opening, and the next ones a page at a time as the table scrolls toward them; a search asks
// the store for the records that may match and judges each (record_search.ts). The screen's own
// saves and deletes change only their row, in the rows read so far and in the search's.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { page_module_records, type RecordsCursor } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { customer_action_prefill, take_customer_action } from '../../records/customer_actions';
import { get_module_record } from '../../workflows/store_step';
import { failure_message, type ListLoad, type ListSearch } from '../../ui';
import { count_label } from '../chrome/count_label';
import { with_stored_record, without_record } from './record_list';
import { filter_record_rows, to_record_row, type RecordRow } from './record_rows';
import { search_record_rows } from './record_search';
import { FIRST_ROWS } from './use_record_list';

/** How many rows each later page holds. */
export const PAGE_ROWS = 200;
/**
 * How many rows beyond those in view are read ahead. Fewer than the first page holds beyond the
 * rows a window shows: opening a list reads one page, and the next is read once the table is
 * scrolled toward it, not at once (each page read lengthens the table, and redraws it).
 */
export const READ_AHEAD_ROWS = 50;

export type PagedListState =
  | { status: 'loading' }
  | { status: 'failed'; message: string }
  /** The rows read so far; `complete` once no record follows them. */
  | { status: 'ready'; rows: readonly RecordRow[]; complete: boolean };

/** A search's rows: null while they are being found. */
interface SearchRows {
  text: string;
  rows: readonly RecordRow[] | null;
}

export interface PagedRecordListOpening {
  /** Opens the new-record form; given, a customer quick action waiting for this module opens it prefilled. */
  open_new?: (initial: RecordData) => void;
}

export interface PagedRecordList {
  list: PagedListState;
  /** The search box and the rows it shows (every row read so far when nothing is typed). */
  search: ListSearch<RecordRow>;
  /** Where the rows shown stand, for the table's placeholder. */
  load: ListLoad;
  /** False once the screen has closed. */
  mounted: RefObject<boolean>;
  /** For the table: how far down the rows in view reach. */
  rows_drawn: (through: number) => void;
  /** Reads the list again from its first page. */
  reload: () => Promise<void>;
  /**
   * Shows a record as the store now holds it (replaced, put first when new, removed when gone),
   * and answers it (null when gone); undefined when it could not be read and the list was read again.
   */
  show_stored: (record_id: string) => Promise<ModuleRecord | null | undefined>;
  /** The record as its row shows it, among the rows read and found; undefined when none shows it. */
  shown_record: (record_id: string) => ModuleRecord | undefined;
  /** Shows a record just stored (put first when new, replaced where it stands otherwise). */
  show_record: (record: ModuleRecord) => void;
  /** Takes a record's row out. */
  remove_row: (record_id: string) => void;
}

// The rows read so far with a page added: a record already read (stored again meanwhile) is not
// listed twice.
function with_page(rows: readonly RecordRow[], page: readonly ModuleRecord[]): readonly RecordRow[] {
  const read = new Set(rows.map((row) => row.record.id));
  return [...rows, ...page.filter((record) => !read.has(record.id)).map(to_record_row)];
}

function usePagedRecordList(
  workspace_id: string,
  module: Pick<ModuleDefinition, 'id' | 'label'>,
  opening: PagedRecordListOpening = {},
): PagedRecordList {
  const module_id = module.id;
  const [list, set_list] = useState<PagedListState>({ status: 'loading' });
  const [text, set_text] = useState('');
  const [found, set_found] = useState<SearchRows | null>(null);
  const mounted = useRef(true);
  // Each list read again starts a new sequence; answers of an older one are dropped.
  const sequence = useRef(0);
  const cursor = useRef<RecordsCursor | null>(null);
  const reading = useRef(false);
  const reach = useRef(0);
  // The rows shown now, whether they are (no list failed or is still loading), and whether every
  // record is among them: kept apart from the state so that a change arriving late meets them as they are.
  const rows_now = useRef<readonly RecordRow[]>([]);
  const ready_now = useRef(false);
  const complete_now = useRef(false);
  const searching_now = useRef(false);
  const opening_now = useRef(opening);
  const opened = useRef(false);
  const search_sequence = useRef(0);
  const found_now = useRef<SearchRows | null>(null);
  useEffect(() => {
    found_now.current = found;
  }, [found]);

  useEffect(() => {
    opening_now.current = opening;
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const show_rows = useCallback((rows: readonly RecordRow[], complete: boolean) => {
    rows_now.current = rows;
    ready_now.current = true;
    complete_now.current = complete;
    set_list({ status: 'ready', rows, complete });
  }, []);

  const show_failure = useCallback((error: unknown) => {
    ready_now.current = false;
    set_list({ status: 'failed', message: failure_message(error, 'The records could not be loaded.') });
  }, []);

  // Reads pages until the rows reach past those in view, or no record follows.
  const read_on = useCallback(async () => {
    if (reading.current) return;
    reading.current = true;
    const started = sequence.current;
    try {
      while (cursor.current !== null && rows_now.current.length < reach.current + READ_AHEAD_ROWS) {
        const page = await page_module_records(workspace_id, module_id, cursor.current, PAGE_ROWS);
        if (!mounted.current || started !== sequence.current) return;
        cursor.current = page.next;
        show_rows(with_page(rows_now.current, page.records), page.next === null);
      }
    } catch (error) {
      if (mounted.current && started === sequence.current) show_failure(error);
    } finally {
      if (started === sequence.current) reading.current = false;
    }
  }, [workspace_id, module_id, show_rows, show_failure]);

  const reload = useCallback(async () => {
    const started = ++sequence.current;
    reading.current = false;
    cursor.current = null;
    try {
      const first = await page_module_records(workspace_id, module_id, null, FIRST_ROWS);
      if (!mounted.current || started !== sequence.current) return;
      cursor.current = first.next;
      show_rows(first.records.map(to_record_row), first.next === null);
    } catch (error) {
      if (!mounted.current || started !== sequence.current) return;
      show_failure(error);
      return;
    }
    if (!opened.current) {
      opened.current = true;
      const { open_new } = opening_now.current;
      const action = open_new ? take_customer_action(workspace_id, module_id) : null;
      if (open_new && action) open_new(customer_action_prefill(module_id, action));
    }
    await read_on();
  }, [workspace_id, module_id, show_rows, show_failure, read_on]);

  // Another business or module: its rows replace the last one's.
  useEffect(() => {
    opened.current = false;
    rows_now.current = [];
    ready_now.current = false;
    reach.current = 0;
    set_list({ status: 'loading' });
    set_text('');
    set_found(null);
    void reload();
  }, [reload]);

  const rows_drawn = useCallback(
    (through: number) => {
      // The rows of a search are all found at once.
      if (searching_now.current) return;
      reach.current = through;
      void read_on();
    },
    [read_on],
  );

  // The search: the store's candidates judged here once per text; a text that only adds to the
  // one before is judged on that one's rows.
  useEffect(() => {
    const sequence_now = ++search_sequence.current;
    searching_now.current = text !== '';
    if (text === '') {
      set_found(null);
      return;
    }
    const stopped = () => !mounted.current || sequence_now !== search_sequence.current;
    const before = found;
    if (before?.rows && before.text !== '' && text.toLowerCase().includes(before.text.toLowerCase())) {
      set_found({ text, rows: filter_record_rows(before.rows, text) });
      return;
    }
    set_found({ text, rows: null });
    void search_record_rows(workspace_id, module_id, text, stopped)
      .then((rows) => {
        if (rows !== null && !stopped()) set_found({ text, rows });
      })
      .catch((error: unknown) => {
        if (stopped()) return;
        set_found({ text, rows: [] });
        show_failure(error);
      });
    // `found` is read as it stood when the text changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, workspace_id, module_id]);

  const show_record = useCallback(
    (record: ModuleRecord) => {
      if (ready_now.current) show_rows(with_stored_record(rows_now.current, record), complete_now.current);
      set_found((current) => {
        if (!current?.rows) return current;
        const matches = filter_record_rows([to_record_row(record)], current.text).length > 0;
        return {
          ...current,
          rows: matches ? with_stored_record(current.rows, record) : without_record(current.rows, record.id),
        };
      });
    },
    [show_rows],
  );

  const remove_row = useCallback(
    (record_id: string) => {
      if (ready_now.current) show_rows(without_record(rows_now.current, record_id), complete_now.current);
      set_found((current) => (current?.rows ? { ...current, rows: without_record(current.rows, record_id) } : current));
    },
    [show_rows],
  );

  // The row is read back rather than taken from the form, since a follow-up may have changed it.
  const show_stored = useCallback(
    async (record_id: string): Promise<ModuleRecord | null | undefined> => {
      if (!mounted.current) return undefined;
      let stored: ModuleRecord | null;
      try {
        stored = await get_module_record(workspace_id, module_id, record_id);
      } catch {
        await reload();
        return undefined;
      }
      if (!mounted.current) return undefined;
      if (stored) show_record(stored);
      else remove_row(record_id);
      return stored;
    },
    [workspace_id, module_id, reload, show_record, remove_row],
  );

  const shown_record = useCallback((record_id: string): ModuleRecord | undefined => {
    const of = (rows: readonly RecordRow[] | null | undefined) =>
      rows?.find((row) => row.record.id === record_id)?.record;
    return of(rows_now.current) ?? of(found_now.current?.rows);
  }, []);

  const name = module.label.toLowerCase();
  const searching = text !== '';
  const answered = found && found.rows !== null ? found.text : searching ? (found?.text ?? '') : '';
  const rows = list.status === 'ready' ? list.rows : null;
  const shown = useMemo(() => {
    if (!searching) return rows ?? [];
    return found?.rows ?? [];
  }, [searching, rows, found]);
  const search: ListSearch<RecordRow> = {
    text,
    set_text,
    answered,
    shown,
    total: rows ? rows.length : null,
    field: {
      placeholder: `Search ${name}...`,
      label: `Search ${name}`,
      tutorialId: `search-${module_id}`,
      value: text,
      onChange: set_text,
    },
  };
  const load: ListLoad =
    list.status !== 'ready'
      ? list
      : searching && (found === null || found.rows === null)
        ? { status: 'loading' }
        : { status: 'ready' };
  return { list, search, load, mounted, rows_drawn, reload, show_stored, shown_record, show_record, remove_row };
}

export const use_paged_record_list = usePagedRecordList;

/**
 * The footer's count: the rows the search found, else every record of the module (`total`,
 * once known), else the rows read so far while the rest is still to come.
 */
export function paged_count_label(list: PagedListState, search: ListSearch<RecordRow>, total: number | null): string {
  if (search.text !== '') return count_label(search.shown.length, 'record');
  if (total !== null) return count_label(total, 'record');
  if (list.status === 'ready' && !list.complete)
    return `${count_label(list.rows.length, 'record')} so far, listing the rest…`;
  return count_label(list.status === 'ready' ? list.rows.length : 0, 'record');
}
