// Businesses the signed-in account may read but not change (its role there is Read only). The
// page's writes in the browser (records, workflows, settings, the business's deletion) are
// checked against them before anything is stored, so that no change the server would refuse
// waits in the browser copy.
import type { ModuleRecord } from '../types';
import { READ_ONLY_BUSINESS_MESSAGE } from './messages';

let read_only = new Set<string>();

/** Replaces the businesses the page may not change (none: every business is writable). */
export function set_read_only_businesses(workspace_ids: Iterable<string>): void {
  read_only = new Set(workspace_ids);
}

/**
 * Fails with the read-only sentence when the new rows add, change or remove a record of a
 * read-only business. Rows left as they were keep their object, so only the others are looked at.
 */
export function refuse_read_only_changes(before: readonly ModuleRecord[], after: readonly ModuleRecord[] | null): void {
  if (read_only.size === 0 || after === null) return;
  const touches = (rows: readonly ModuleRecord[], others: readonly ModuleRecord[]) => {
    const kept = new Set(others);
    return rows.some((row) => !kept.has(row) && read_only.has(row.workspace_id));
  };
  if (touches(after, before) || touches(before, after)) throw new Error(READ_ONLY_BUSINESS_MESSAGE);
}

/** Whether the business may not be changed from this page. */
export function is_read_only_business(workspace_id: string): boolean {
  return read_only.has(workspace_id);
}

/** Fails with the read-only sentence when the business may not be changed (its workflows, its deletion). */
export function refuse_read_only_business(workspace_id: string): void {
  if (read_only.has(workspace_id)) throw new Error(READ_ONLY_BUSINESS_MESSAGE);
}

/**
 * Whether a setting only shapes how the page looks for the business (a module's view and
 * columns, where the setup journey stands, whether the Start Here guide shows): every role,
 * Read only included, keeps those.
 */
export function is_view_setting(key: string): boolean {
  return (
    /^module\.[^.]+\.(view|columns)$/u.test(key) || key === 'onboarding.journey.v1' || key === 'business.start-here.v1'
  );
}

/** Fails with the read-only sentence when the setting may not be changed in the business. */
export function refuse_read_only_setting(workspace_id: string, key: string): void {
  if (!is_view_setting(key)) refuse_read_only_business(workspace_id);
}
