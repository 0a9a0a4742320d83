// The dashboard's read of a business for a panel, when it opens, when the business changes and
// when asked again; the panels of a page share one read. A failed read is kept as its message,
// never shown as an empty business. The read is asked for as the page is laid out, so that the
// desktop works on it while the new page is drawn rather than after.
import { useEffect, useLayoutEffect, useState } from 'react';
import { failure_message } from '../../ui';
import { shared_dashboard_read, type DashboardRead } from './dashboard_loads';

interface Loaded {
  workspace_id: string;
  read: DashboardRead;
}

interface Failure {
  workspace_id: string;
  message: string;
}

function useDashboardRead(workspace_id: string, refresh = 0) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [failure, set_failure] = useState<Failure | null>(null);
  useLayoutEffect(() => {
    let current = true;
    shared_dashboard_read(workspace_id).then(
      (read) => {
        if (!current) return;
        set_failure(null);
        set_loaded({ workspace_id, read });
      },
      (error: unknown) => {
        if (current) set_failure({ workspace_id, message: failure_message(error, 'Unknown error') });
      },
    );
    return () => {
      current = false;
    };
  }, [workspace_id, refresh]);
  const read = loaded?.workspace_id === workspace_id ? loaded.read : null;
  const failed = failure?.workspace_id === workspace_id ? failure.message : null;
  return { loaded: read, failed, loading: read === null && failed === null };
}

interface Worked<F> {
  workspace_id: string;
  figures: F;
}

/**
 * A panel's figures of the business's read, worked out away from drawing (`work` answers them
 * later, the same promise for the same read). Null until the first ones are ready; after that
 * the business's last figures stay shown while a newer read's are worked out, and the figures
 * of a read overtaken by a newer one (or by another business) are dropped. `work` is null while
 * the figures cannot be worked out yet.
 */
function useReadFigures<F>(
  workspace_id: string,
  read: DashboardRead | null,
  work: ((read: DashboardRead) => Promise<F>) | null,
) {
  const [worked, set_worked] = useState<Worked<F> | null>(null);
  const [failure, set_failure] = useState<Failure | null>(null);
  useEffect(() => {
    if (read === null || work === null) return;
    let current = true;
    work(read).then(
      (figures) => {
        if (!current) return;
        set_failure(null);
        set_worked({ workspace_id, figures });
      },
      (error: unknown) => {
        if (current) set_failure({ workspace_id, message: failure_message(error, 'Unknown error') });
      },
    );
    return () => {
      current = false;
    };
  }, [workspace_id, read, work]);
  const figures = worked?.workspace_id === workspace_id ? worked.figures : null;
  const failed = failure?.workspace_id === workspace_id ? failure.message : null;
  return { figures, failed };
}

export const use_dashboard_read = useDashboardRead;
export const use_read_figures = useReadFigures;
