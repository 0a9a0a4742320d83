// The search of a records list that does not hold every record: the store answers the records
// that may hold the text typed (on the desktop, without reading the others), and each is judged
// here by the list's own rule, so that the rows found are exactly those a search over every
// record of the module finds, in the order of the list.
import { search_candidates } from '../../data/store';
import { filter_record_rows, to_record_rows_in_turns, type RecordRow } from './record_rows';

/**
 * The rows of the module whose data holds `filter` in any value (case-insensitive, untrimmed);
 * null when `stop()` held between two slices of the work.
 */
export async function search_record_rows(
  workspace_id: string,
  module_id: string,
  filter: string,
  stop: () => boolean = () => false,
): Promise<readonly RecordRow[] | null> {
  const needle = filter.toLowerCase();
  const candidates = await search_candidates(workspace_id, module_id, needle);
  if (stop()) return null;
  const rows = await to_record_rows_in_turns(candidates, stop);
  return rows === null ? null : filter_record_rows(rows, filter);
}
