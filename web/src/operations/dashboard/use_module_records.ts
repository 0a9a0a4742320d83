// The records a dashboard panel reads, loaded when it opens, when the business changes and
// when asked again; a failed read is kept as its message, never shown as an empty business.
import { useEffect, useState } from 'react';
import { failure_message } from '../../ui';
import type { RecordsByModule } from './business_pulse';
import { load_module_records } from './dashboard_loads';

interface Loaded {
  workspace_id: string;
  records: RecordsByModule;
  at: Date;
}

/** Loads the records of some modules for the business; a failed read is kept as its message. */
function useModuleRecords(workspace_id: string, modules: readonly string[], refresh = 0) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [failure, set_failure] = useState<{ workspace_id: string; message: string } | null>(null);
  useEffect(() => {
    let current = true;
    const at = new Date();
    load_module_records(workspace_id, modules).then(
      (records) => {
        if (!current) return;
        set_failure(null);
        set_loaded({ workspace_id, records, at });
      },
      (error: unknown) => {
        if (current) set_failure({ workspace_id, message: failure_message(error, 'Unknown error') });
      },
    );
    return () => {
      current = false;
    };
  }, [workspace_id, modules, refresh]);
  const records = loaded?.workspace_id === workspace_id ? loaded : null;
  const failed = failure?.workspace_id === workspace_id ? failure.message : null;
  return { loaded: records, failed, loading: records === null && failed === null };
}

export const use_module_records = useModuleRecords;
