// A confirmation box with its sentence beside it, as the shared purchasing screens ask for one.
import './stock_pages.css';

export interface ConfirmCheckProps {
  text: string;
  checked: boolean;
  disabled: boolean;
  onChange: (checked: boolean) => void;
}

export function ConfirmCheck({ text, checked, disabled, onChange }: ConfirmCheckProps) {
  return (
    <label className="confirm-check field-wide">
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      {text}
    </label>
  );
}
