// The rows a records screen shows for one module: the whole list is read once when the screen
// opens; the screen's own saves and deletes then change only their row, so that the module is
// not listed again after every change.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { list_module_records } from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { get_module_record } from '../../workflows/store_step';
import { failure_message } from '../../ui';
import { with_stored_record, without_record } from './record_list';
import { to_record_row, type RecordRow } from './record_rows';

export type RecordListState =
  { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready'; rows: readonly RecordRow[] };

export interface RecordList {
  list: RecordListState;
  /** False once the screen has closed. */
  mounted: RefObject<boolean>;
  /** Lists the module again; answers the rows, or null when the list failed or was overtaken. */
  reload: () => Promise<readonly RecordRow[] | null>;
  /** Changes the shown rows in place, or lists the module again when they are not current. */
  change_rows: (change: (rows: readonly RecordRow[]) => readonly RecordRow[]) => Promise<void>;
  /** Shows a record as the store now holds it (replaced, put first when new, removed when gone). */
  show_stored: (record_id: string) => Promise<void>;
}

function useRecordList(workspace_id: string, module_id: string): RecordList {
  const [list, set_list] = useState<RecordListState>({ status: 'loading' });
  const mounted = useRef(true);
  const load_sequence = useRef(0);
  const listed_sequence = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A later list (after a failed read of one row) wins over an earlier one still on its way.
  const reload = useCallback(async (): Promise<readonly RecordRow[] | null> => {
    const sequence = ++load_sequence.current;
    try {
      const records = await list_module_records(workspace_id, module_id);
      if (!mounted.current || sequence !== load_sequence.current) return null;
      listed_sequence.current = sequence;
      const rows = records.map(to_record_row);
      set_list({ status: 'ready', rows });
      return rows;
    } catch (error) {
      if (!mounted.current || sequence !== load_sequence.current) return null;
      listed_sequence.current = 0;
      set_list({ status: 'failed', message: failure_message(error, 'The records could not be loaded.') });
      return null;
    }
  }, [workspace_id, module_id]);

  // True while the rows shown are the latest list, with no other list on its way: only then
  // may one row be changed in place (a list read before the change would undo it).
  const rows_current = () => listed_sequence.current !== 0 && listed_sequence.current === load_sequence.current;

  const change_rows = async (change: (rows: readonly RecordRow[]) => readonly RecordRow[]): Promise<void> => {
    if (!mounted.current) return;
    if (!rows_current()) {
      await reload();
      return;
    }
    set_list((current) => (current.status === 'ready' ? { status: 'ready', rows: change(current.rows) } : current));
  };

  // The row is read back rather than taken from the form, since a follow-up may have changed it.
  const show_stored = async (record_id: string): Promise<void> => {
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
  };

  return { list, mounted, reload, change_rows, show_stored };
}

export const use_record_list = useRecordList;
