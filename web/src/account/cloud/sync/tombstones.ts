// Ids of records a reversed import removed, looked up per business, and the ids a row holds.

export interface ImportTombstone {
  id: string;
  workspace_id: string;
}

/** The removed ids of each business. */
export type TombstoneIndex = ReadonlyMap<string, ReadonlySet<string>>;

export function index_tombstones(tombstones: readonly ImportTombstone[]): TombstoneIndex {
  const index = new Map<string, Set<string>>();
  for (const { id, workspace_id } of tombstones) {
    let ids = index.get(workspace_id);
    if (!ids) index.set(workspace_id, (ids = new Set()));
    ids.add(id);
  }
  return index;
}

// Ids are made of letters, digits, "_" and "-"; a text holds one as a whole value, inside a
// JSON text (lists are kept as JSON text again) or in a list separated by other characters.
const ID_PARTS = /[^A-Za-z0-9_-]+/;

function holds_id(value: unknown, ids: ReadonlySet<string>): boolean {
  if (typeof value === 'string') {
    if (ids.has(value)) return true;
    return value.split(ID_PARTS).some((part) => part !== '' && ids.has(part));
  }
  if (Array.isArray(value)) return value.some((item) => holds_id(item, ids));
  if (value !== null && typeof value === 'object') {
    return Object.entries(value).some(([key, item]) => ids.has(key) || holds_id(item, ids));
  }
  return false;
}

/** Whether any text of the row (JSON texts included) names one of the ids. */
export function row_names_any(row: unknown, ids: ReadonlySet<string>): boolean {
  return ids.size > 0 && holds_id(row, ids);
}
