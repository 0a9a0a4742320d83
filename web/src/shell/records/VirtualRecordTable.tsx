import { useMemo, type ReactNode } from 'react';
import type { ModuleColumn, ModuleDefinition } from '../../data/catalogue/types';
import type { WorkspaceCurrency } from '../../money/currency_display';
import { money_cell_text } from './money_cells';
import type { RecordRow } from './record_rows';
import { VirtualTable, actions_column, type RowAction, type TableColumn } from '../../ui';

export interface VirtualRecordTableProps {
  module: ModuleDefinition;
  rows: readonly RecordRow[];
  /** Shown as the only row instead of records (loading, failure, empty list). */
  placeholder?: ReactNode;
  /** The filter text the rows answer, marked on the table for those who wait for it. */
  filter?: string;
  onEdit: (row: RecordRow) => void;
  onDelete: (row: RecordRow) => void;
  /** The columns shown, when not all of the module's. */
  columns?: readonly ModuleColumn[];
  /** A cell of its own for a row and column; undefined keeps the cell as text (`cellText`). */
  renderCell?: (row: RecordRow, column: ModuleColumn) => ReactNode;
  /** The text of a plain cell; by default its value, or "—" when empty. */
  cellText?: (row: RecordRow, key: string) => string;
  /** Buttons of a row shown before Edit and Delete. */
  rowActions?: (row: RecordRow) => readonly (RowAction | null)[];
  /** The business's currency: amount columns that read as numbers are shown as money in it. */
  currency?: WorkspaceCurrency;
  /** How far down the rows in view reach (see `VirtualTable`). */
  onRowsDrawn?: (through: number) => void;
}

const record_row_key = (row: RecordRow) => row.record.id;

function plain_cell(row: RecordRow, key: string): string {
  return row.data[key] || '—';
}

/** The records table of a module: its columns and each row's Edit and Delete. */
export function VirtualRecordTable({
  module,
  rows,
  placeholder,
  filter,
  onEdit,
  onDelete,
  columns = module.columns,
  renderCell,
  cellText = plain_cell,
  rowActions,
  currency,
  onRowsDrawn,
}: VirtualRecordTableProps) {
  // The columns stay the same while what they are made of does (see `VirtualTable`): pages that
  // keep their callbacks from one render to the next get rows drawn again only when they change.
  const module_id = module.id;
  const table_columns = useMemo((): TableColumn<RecordRow>[] => {
    const text_of = (row: RecordRow, key: string) =>
      (currency ? money_cell_text(key, row.data[key], currency) : null) ?? cellText(row, key);
    return [
      ...columns.map((column): TableColumn<RecordRow> => ({
        key: column.key,
        label: column.label,
        width: column.width,
        render: (row) => {
          const own = renderCell?.(row, column);
          return own === undefined ? text_of(row, column.key) : own;
        },
        // A cell cuts a long value off on screen; its title shows the whole value on hover,
        // and the whole text stays in the cell for screen readers. Cells of their own have none.
        title: (row) => (renderCell?.(row, column) === undefined ? (row.data[column.key] ?? '') : ''),
      })),
      actions_column((row) => [
        ...(rowActions?.(row) ?? []),
        { label: 'Edit', tutorialId: `edit-${module_id}`, onClick: () => onEdit(row) },
        { label: 'Delete', tone: 'danger', tutorialId: `delete-${module_id}`, onClick: () => onDelete(row) },
      ]),
    ];
  }, [columns, renderCell, cellText, rowActions, currency, onEdit, onDelete, module_id]);
  return (
    <VirtualTable
      label={module.label}
      columns={table_columns}
      rows={rows}
      rowKey={record_row_key}
      placeholder={placeholder}
      filter={filter}
      onRowsDrawn={onRowsDrawn}
    />
  );
}
