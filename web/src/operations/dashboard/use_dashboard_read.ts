// The dashboard's read of a business for a panel, when it opens, when the business changes and
// when asked again; the panels of a page share one read. A failed read is kept as its message,
// never shown as an empty business. The read is asked for as the page is laid out, so that the
// desktop works on it while the new page is drawn rather than after.
import { useLayoutEffect, useState } from 'react';
import { failure_message } from '../../ui';
import { shared_dashboard_read, type DashboardRead } from './dashboard_loads';

interface Loaded extends DashboardRead {
  workspace_id: string;
}

function useDashboardRead(workspace_id: string, refresh = 0) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [failure, set_failure] = useState<{ workspace_id: string; message: string } | null>(null);
  useLayoutEffect(() => {
    let current = true;
    shared_dashboard_read(workspace_id).then(
      (read) => {
        if (!current) return;
        set_failure(null);
        set_loaded({ workspace_id, ...read });
      },
      (error: unknown) => {
        if (current) set_failure({ workspace_id, message: failure_message(error, 'Unknown error') });
      },
    );
    return () => {
      current = false;
    };
  }, [workspace_id, refresh]);
  const read = loaded?.workspace_id === workspace_id ? loaded : null;
  const failed = failure?.workspace_id === workspace_id ? failure.message : null;
  return { loaded: read, failed, loading: read === null && failed === null };
}

export const use_dashboard_read = useDashboardRead;
