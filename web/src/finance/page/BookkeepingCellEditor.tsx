// One editable cell of the bookkeeping sheet: a choice list, a date, an amount or text.
import { SELECT_PLACEHOLDER, bookkeeping_choices, type BookkeepingColumn } from '../books/books_rows';

const SHOWN_WHEN_EMPTY: Partial<Record<BookkeepingColumn['kind'], string>> = { type: 'Expense', cleared: 'No' };

export function BookkeepingCellEditor({
  column,
  value,
  rowNumber,
  onChange,
  onCommit,
}: {
  column: BookkeepingColumn;
  value: string;
  rowNumber: number;
  onChange: (value: string) => void;
  onCommit: () => void;
}) {
  const label = `${column.label}, row ${rowNumber}`;
  const choices = bookkeeping_choices(column.kind);
  if (choices) {
    const shown = value === '' ? (SHOWN_WHEN_EMPTY[column.kind] ?? '') : value;
    const with_placeholder = column.kind !== 'type' && column.kind !== 'cleared';
    // A stored value outside the list stays selectable, so that it is not changed by showing it.
    const options = shown !== '' && !choices.includes(shown) ? [...choices, shown] : choices;
    return (
      <select aria-label={label} value={shown} onChange={(event) => onChange(event.target.value)} onBlur={onCommit}>
        {with_placeholder ? <option value="">{SELECT_PLACEHOLDER}</option> : null}
        {options.map((choice) => (
          <option key={choice} value={choice}>
            {choice}
          </option>
        ))}
      </select>
    );
  }
  const type = column.kind === 'date' ? 'date' : column.kind === 'money' ? 'number' : 'text';
  return (
    <input
      aria-label={label}
      type={type}
      step={column.kind === 'money' ? '0.01' : undefined}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      onBlur={onCommit}
    />
  );
}
