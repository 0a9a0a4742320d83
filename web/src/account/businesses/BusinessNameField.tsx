import { useId } from 'react';

export interface BusinessNameFieldProps {
  value: string;
  disabled?: boolean;
  placeholder?: string;
  autoFocus?: boolean;
  onChange: (value: string) => void;
}

/** "Business name" of the business forms. */
export function BusinessNameField({ value, disabled, placeholder, autoFocus, onChange }: BusinessNameFieldProps) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>Business name</label>
      <input
        id={id}
        type="text"
        placeholder={placeholder}
        autoFocus={autoFocus}
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}
