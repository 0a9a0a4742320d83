// How many records some modules of a business hold, read when the panel opens and again after
// a write to that business: never per render.
import { useEffect, useState } from 'react';
import { count_module_records, list_workflows, watch_data_changes } from '../../data/store';
import { failure_message } from '../../ui';

export interface RecordCounts {
  counts: Readonly<Record<string, number>> | null;
  failed: string | null;
}

/** The counts of the modules (`workflows`: the business's workflow rules). */
export async function read_record_counts(
  workspace_id: string,
  module_ids: readonly string[],
): Promise<Record<string, number>> {
  const records = module_ids.filter((id) => id !== 'workflows');
  const counts = await count_module_records(workspace_id, records);
  if (module_ids.includes('workflows')) counts.workflows = (await list_workflows(workspace_id)).length;
  return counts;
}

function useRecordCounts(workspace_id: string, module_key: string): RecordCounts {
  const [revision, set_revision] = useState(0);
  const [state, set_state] = useState<RecordCounts & { for: string }>({ counts: null, failed: null, for: '' });
  useEffect(
    () =>
      watch_data_changes((changed) => {
        if (changed === undefined || changed === workspace_id) set_revision((value) => value + 1);
      }),
    [workspace_id],
  );
  useEffect(() => {
    let current = true;
    const wanted = `${workspace_id}|${module_key}`;
    read_record_counts(workspace_id, module_key === '' ? [] : module_key.split(',')).then(
      (counts) => {
        if (current) set_state({ counts, failed: null, for: wanted });
      },
      (error: unknown) => {
        if (current) set_state({ counts: null, failed: failure_message(error, 'Unknown error'), for: wanted });
      },
    );
    return () => {
      current = false;
    };
  }, [workspace_id, module_key, revision]);
  return state.for === `${workspace_id}|${module_key}` ? state : { counts: null, failed: null };
}

/** `module_key`: the module ids joined by "," (a stable text, so that a new list each render reads nothing). */
export const use_record_counts = useRecordCounts;
