// A count of the writes this page made to the business data, so that a reader that keeps what
// it read (such as the global search) knows when to read again. A write that names its business
// moves that business's count; a write by id alone (an update or deletion) moves every count.

let all_businesses = 0;
const by_business = new Map<string, number>();
const watchers = new Set<(workspace_id: string | undefined) => void>();

/**
 * Calls `listener` after each write of the page with the business it named (undefined when the
 * write named none); answers the function that stops the calls.
 */
export function watch_data_changes(listener: (workspace_id: string | undefined) => void): () => void {
  watchers.add(listener);
  return () => {
    watchers.delete(listener);
  };
}

/** Notes that the data of `workspace_id` (of every business when none is named) may have changed. */
export function note_data_changed(workspace_id?: string): void {
  const named = workspace_id === undefined || workspace_id === '' ? undefined : workspace_id;
  if (named === undefined) all_businesses += 1;
  else by_business.set(named, (by_business.get(named) ?? 0) + 1);
  for (const listener of [...watchers]) listener(named);
}

/**
 * A text that changes whenever the data of `workspace_id` may have changed: compare it with the
 * one taken before a read to tell whether what was read is still current.
 */
export function data_revision(workspace_id: string): string {
  return `${all_businesses}.${by_business.get(workspace_id) ?? 0}`;
}
