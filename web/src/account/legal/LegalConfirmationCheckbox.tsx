// The confirmation a person gives before creating an account or accepting new service terms.
export interface LegalConfirmationCheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
}

export function LegalConfirmationCheckbox({ checked, onChange }: LegalConfirmationCheckboxProps) {
  return (
    <label className="legal-confirmation">
      <input type="checkbox" required checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>
        I am 18 or older, authorized to act for my business, and agree to the{' '}
        <a href="/?legal=terms" target="_blank" rel="noopener noreferrer">
          Terms of Service
        </a>
        . I have read the{' '}
        <a href="/?legal=privacy" target="_blank" rel="noopener noreferrer">
          Privacy Notice
        </a>
        . This does not sign me up for marketing or optional analytics.
      </span>
    </label>
  );
}
