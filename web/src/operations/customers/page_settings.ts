// What the page keeps per business and module: the visible columns and the chosen view.
import type { ModuleDefinition } from '../../data/catalogue/types';

export type PipelineView = 'board' | 'table';

export function columns_setting_key(module_id: string): string {
  return `module.${module_id}.columns`;
}

export function view_setting_key(module_id: string): string {
  return `module.${module_id}.view`;
}

/** Whether the module's page has a board (and Sales Intelligence). */
export function has_board(module_id: string): boolean {
  return module_id === 'pipeline' || module_id === 'leads';
}

/** The saved view, else the board for pipeline and leads and the table otherwise. */
export function read_view(module_id: string, saved: string | null): PipelineView {
  if (!has_board(module_id)) return 'table';
  return saved === 'table' || saved === 'board' ? saved : 'board';
}

/** The saved visible column keys (a non-empty JSON array of texts), else every column. */
export function read_visible_columns(module: ModuleDefinition, saved: string | null): string[] {
  const all = module.columns.map((column) => column.key);
  if (!saved) return all;
  let parsed: unknown;
  try {
    parsed = JSON.parse(saved);
  } catch {
    return all;
  }
  if (!Array.isArray(parsed) || parsed.length === 0) return all;
  const keys = parsed.filter((key): key is string => typeof key === 'string');
  return keys.length > 0 ? keys : all;
}

/** The columns after switching one on or off, in module order; the last visible one stays. */
export function toggle_column(module: ModuleDefinition, visible: readonly string[], key: string): string[] {
  const shown = new Set(visible);
  if (shown.has(key)) {
    if (module.columns.filter((column) => shown.has(column.key)).length <= 1) return [...visible];
    shown.delete(key);
  } else {
    shown.add(key);
  }
  return module.columns.map((column) => column.key).filter((column) => shown.has(column));
}
