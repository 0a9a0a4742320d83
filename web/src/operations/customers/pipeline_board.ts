// The stage board: one column per stage of the business's profile, then each further stage
// found on the shown records in order of first appearance, with counts and dollar sums.
import type { RecordData } from '../../data/types';
import { first_field } from '../dashboard/readings';
import { sales_amount, sales_stage_reader, type SalesItem } from './sales_intelligence';

export interface BoardColumn<T extends SalesItem = SalesItem> {
  stage: string;
  items: T[];
  /** The sum of the cards' `value`. */
  total: number;
}

export function board_columns<T extends SalesItem>(
  items: readonly T[],
  industry: string,
  stage_labels: readonly string[],
): BoardColumn<T>[] {
  const columns = new Map<string, BoardColumn<T>>();
  for (const stage of stage_labels) columns.set(stage, { stage, items: [], total: 0 });
  const stage_of = sales_stage_reader(industry);
  for (const item of items) {
    const stage = stage_of(item.data);
    let column = columns.get(stage);
    if (!column) {
      column = { stage, items: [], total: 0 };
      columns.set(stage, column);
    }
    column.items.push(item);
    column.total += sales_amount(first_field(item.data, 'value'));
  }
  return [...columns.values()];
}

/** The tracked value of the shown records: the sum of their numeric `value`. */
export function tracked_value(items: readonly SalesItem[]): number {
  return items.reduce((sum, item) => sum + sales_amount(first_field(item.data, 'value')), 0);
}

/** The card's second line: who the opportunity is with. */
export function card_contact(data: RecordData): string {
  return first_field(data, 'contact_name', 'customer', 'contact', 'source', 'owner') || 'No contact';
}

/** "leads", "service opportunities". */
export function plural_label(label: string): string {
  return /[^aeiou]y$/.test(label) ? `${label.slice(0, -1)}ies` : `${label}s`;
}

/** "1 lead" / "3 leads" / "2 service opportunities". */
export function counted(count: number, label: string): string {
  return `${count} ${count === 1 ? label : plural_label(label)}`;
}
