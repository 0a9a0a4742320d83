import { record_field_kind, select_options } from './field_kinds';

export interface RecordFieldInputProps {
  moduleId: string;
  columnKey: string;
  id?: string;
  value: string;
  onChange: (value: string) => void;
  autoFocus?: boolean;
  disabled?: boolean;
}

/** One field of a record form; the input kind follows the module and the column key. Values stay texts. */
export function RecordFieldInput({
  moduleId,
  columnKey,
  id,
  value,
  onChange,
  autoFocus,
  disabled,
}: RecordFieldInputProps) {
  const field = record_field_kind(moduleId, columnKey);
  if (field.kind === 'select') {
    return (
      <select
        id={id}
        value={value}
        autoFocus={autoFocus}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
      >
        <option value="">Select…</option>
        {select_options(field.options, value).map((option) => (
          <option key={option} value={option}>
            {option}
          </option>
        ))}
      </select>
    );
  }
  const type =
    field.kind === 'date' ? 'date' : field.kind === 'email' ? 'email' : field.kind === 'number' ? 'number' : 'text';
  return (
    <input
      id={id}
      type={type}
      value={value}
      autoFocus={autoFocus}
      disabled={disabled}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}
