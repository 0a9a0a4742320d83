import { Field } from '../../ui/Field';

export interface BusinessNameFieldProps {
  value: string;
  disabled?: boolean;
  placeholder?: string;
  autoFocus?: boolean;
  onChange: (value: string) => void;
}

/** "Business name" of the business forms. */
export function BusinessNameField({ value, disabled, placeholder, autoFocus, onChange }: BusinessNameFieldProps) {
  return (
    <Field label="Business name">
      {(id) => (
        <input
          id={id}
          type="text"
          placeholder={placeholder}
          autoFocus={autoFocus}
          value={value}
          disabled={disabled}
          onChange={(event) => onChange(event.target.value)}
        />
      )}
    </Field>
  );
}
