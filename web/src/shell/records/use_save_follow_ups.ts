// The follow-up of a save on a records screen (the workflow engine on the saved record) runs after
// the save has answered: the form closes and the row shows as soon as the record is stored, the
// window draws that, and only then does the follow-up start, so that neither the press nor the
// frame after it waits for the engine's reads and writes. The row is read again once the
// follow-up has ended, since a rule may have changed it. A record's edit form (or another action
// on its row) asked for while its follow-up runs opens once that has finished, from the record as
// it then stands.
import { useRef, type RefObject } from 'react';
import { after_next_frame } from '../../ui/after_next_frame';
import { get_module_record } from '../../data/store';
import { to_record_row, type RecordRow } from './record_rows';

export interface SaveFollowUps {
  /**
   * Runs the follow-up of a stored record after the next frame, then shows the row as stored.
   * `failed` receives the error of a follow-up that failed while the screen is open (to show it
   * and open the form again, so that saving it again retries the follow-up).
   */
  start: (record_id: string, run: () => Promise<void>, failed: (error: unknown) => void) => void;
  /**
   * Runs a row's action (its edit form, a delete, a stock move): at once, or, while the record's
   * follow-up runs, once it has finished (not after a failed one, which opened the form itself),
   * on the record as stored then, so that the action never works from what the follow-up is
   * still changing. `still_wanted` false by then runs nothing; a record deleted meanwhile runs
   * nothing.
   */
  when_settled: (
    row: RecordRow,
    still_wanted: () => boolean,
    act: (row: RecordRow) => void,
    failed: (error: unknown) => void,
  ) => void;
}

/**
 * The follow-ups of a screen's saves. `show_stored` shows a record's row as the store holds it;
 * `mounted` turns false once the screen has closed.
 */
function useSaveFollowUps(
  mounted: RefObject<boolean>,
  show_stored: (record_id: string) => Promise<void>,
): SaveFollowUps {
  const show_now = useRef(show_stored);
  show_now.current = show_stored;
  const running = useRef(new Map<string, Promise<boolean>>());
  // Records whose follow-up has ended since a row action last asked: their rows may not be drawn
  // anew yet, so the next action on one reads it as stored instead of trusting the row it was
  // pressed on.
  const settled = useRef(new Set<string>());
  const follow_ups = useRef<SaveFollowUps | null>(null);
  follow_ups.current ??= {
    start: (record_id, run, failed) => {
      const follow_up = async (): Promise<boolean> => {
        await after_next_frame();
        let finished = true;
        try {
          await run();
        } catch (error) {
          if (!mounted.current) return false;
          failed(error);
          finished = false;
        }
        await show_now.current(record_id);
        settled.current.add(record_id);
        return finished;
      };
      const going = follow_up().catch(() => false);
      running.current.set(record_id, going);
      void going.then(() => {
        if (running.current.get(record_id) === going) running.current.delete(record_id);
      });
    },
    when_settled: (row, still_wanted, act, failed) => {
      const { workspace_id, module_id, id } = row.record;
      const act_on_stored = async () => {
        let stored;
        try {
          stored = await get_module_record(workspace_id, module_id, id);
        } catch (error) {
          if (still_wanted()) failed(error);
          return;
        }
        if (stored && still_wanted()) act(to_record_row(stored));
      };
      const going = running.current.get(id);
      if (going) {
        void going.then((finished) => {
          settled.current.delete(id);
          return finished && still_wanted() ? act_on_stored() : undefined;
        });
        return;
      }
      if (settled.current.delete(id)) void act_on_stored();
      else act(row);
    },
  };
  return follow_ups.current;
}

export const use_save_follow_ups = useSaveFollowUps;
