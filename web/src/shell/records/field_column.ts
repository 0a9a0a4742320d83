// A column of a records table that shows one field of each record's data as text.
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData } from '../../data/types';
import type { TableColumn } from '../../ui';

export interface FieldColumnOptions {
  /** Shown for an empty value; "—" by default. */
  empty?: string;
  width?: number;
  /** The cell's title shows the whole value a narrow cell cuts off. */
  titled?: boolean;
}

export function field_column<Row extends { data: RecordData }>(
  label: string,
  key: string,
  { empty = '—', width, titled = false }: FieldColumnOptions = {},
): TableColumn<Row> {
  return {
    label,
    width,
    render: (row) => record_text(row.data, key) || empty,
    title: titled ? (row) => record_text(row.data, key) : undefined,
  };
}
