// The dashboard's read of a business for a panel, when it opens, when the business changes and
// when asked again; the panels of a page share one read. A failed read is kept as its message,
// never shown as an empty business. The read is asked for as the page is laid out, so that the
// desktop works on it while the new page is drawn rather than after.
import { useEffect, useLayoutEffect, useState } from 'react';
import { failure_message } from '../../ui';
import { shared_dashboard_read, type DashboardRead } from './dashboard_loads';

/** A value or a failure's message, with the business it belongs to. */
interface OfBusiness<T> {
  workspace_id: string;
  value: T;
}

/** What is kept for `workspace_id`, or null when nothing is or it belongs to another business. */
function of_business<T>(kept: OfBusiness<T> | null, workspace_id: string): T | null {
  return kept?.workspace_id === workspace_id ? kept.value : null;
}

/**
 * Keeps a business's answer (or its failure's message) once it comes, unless the effect that
 * asked has ended by then; answers the effect's cleanup.
 */
function keep_answer<T>(
  workspace_id: string,
  answer: Promise<T>,
  set_value: (kept: OfBusiness<T>) => void,
  set_failure: (kept: OfBusiness<string> | null) => void,
): () => void {
  let current = true;
  answer.then(
    (value) => {
      if (!current) return;
      set_failure(null);
      set_value({ workspace_id, value });
    },
    (error: unknown) => {
      if (current) set_failure({ workspace_id, value: failure_message(error, 'Unknown error') });
    },
  );
  return () => {
    current = false;
  };
}

function useDashboardRead(workspace_id: string, refresh = 0) {
  const [loaded, set_loaded] = useState<OfBusiness<DashboardRead> | null>(null);
  const [failure, set_failure] = useState<OfBusiness<string> | null>(null);
  useLayoutEffect(
    () => keep_answer(workspace_id, shared_dashboard_read(workspace_id), set_loaded, set_failure),
    [workspace_id, refresh],
  );
  const read = of_business(loaded, workspace_id);
  const failed = of_business(failure, workspace_id);
  return { loaded: read, failed, loading: read === null && failed === null };
}

// The figures being worked out of each read, by every panel of the page that asked for them.
const figures_of_read = new WeakMap<DashboardRead, Promise<unknown>[]>();

/**
 * A panel's figures of a read, answered once the figures every panel asked of that read by then
 * have come (or failed): the panels of a page show their figures in one frame, not one frame
 * each, a few tens of milliseconds apart. A failure is answered as it came, after the others too.
 */
function with_the_others<F>(read: DashboardRead, figures: Promise<F>): Promise<F> {
  const of_read = figures_of_read.get(read) ?? [];
  figures_of_read.set(read, of_read);
  of_read.push(figures);
  const all_settled = () => Promise.allSettled([...of_read]);
  return figures.then(
    (value) => all_settled().then(() => value),
    (error: unknown) =>
      all_settled().then(() => {
        throw error;
      }),
  );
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
  const [worked, set_worked] = useState<OfBusiness<F> | null>(null);
  const [failure, set_failure] = useState<OfBusiness<string> | null>(null);
  useEffect(() => {
    if (read === null || work === null) return;
    return keep_answer(workspace_id, with_the_others(read, work(read)), set_worked, set_failure);
  }, [workspace_id, read, work]);
  return { figures: of_business(worked, workspace_id), failed: of_business(failure, workspace_id) };
}

export const use_dashboard_read = useDashboardRead;
export const use_read_figures = useReadFigures;
