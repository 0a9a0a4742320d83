// Which input a record field gets, from its module and column key.

export type RecordFieldKind =
  | { kind: 'select'; options: readonly string[] }
  | { kind: 'date' }
  | { kind: 'email' }
  | { kind: 'number' }
  | { kind: 'text' };

const SELECT_OPTIONS: Readonly<Record<string, readonly string[]>> = {
  'tasks.status': ['To Do', 'In Progress', 'Done'],
  'tasks.priority': ['Low', 'Medium', 'High', 'Urgent'],
  'vendors.status': ['Active', 'Inactive', 'Preferred'],
};

const NUMBER_WORDS = ['amount', 'value', 'price', 'budget', 'balance', 'cost'];

export function record_field_kind(module_id: string, key: string): RecordFieldKind {
  const options = SELECT_OPTIONS[`${module_id}.${key}`];
  if (options) return { kind: 'select', options };
  if (key.includes('date') || key === 'closing' || key === 'inspection') return { kind: 'date' };
  if (key.includes('email')) return { kind: 'email' };
  if (NUMBER_WORDS.some((word) => key.includes(word))) return { kind: 'number' };
  return { kind: 'text' };
}

/** The options a selector offers: a stored value outside the list comes first, so it survives editing. */
export function select_options(options: readonly string[], value: string): readonly string[] {
  return value !== '' && !options.includes(value) ? [value, ...options] : options;
}
