import { useId } from 'react';
import { business_type_catalogue, custom_business_type } from '../../data/catalogue';

const CUSTOM_LABEL = 'Other / Custom Business Type';
const CATALOGUE_LABELS = new Set(
  business_type_catalogue.flatMap((group) => group.options.map((option) => option.label)).filter((label) => label !== CUSTOM_LABEL));

/** Whether the text is one of the catalogue's business types (the custom entry aside). */
export function is_catalogue_business_type(value: string): boolean {
  return CATALOGUE_LABELS.has(value);
}

export interface BusinessTypePickerProps {
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}

/** The business-type choice, grouped as the catalogue groups them, with a custom type as the last resort. */
export function BusinessTypePicker({ value, onChange, disabled }: BusinessTypePickerProps) {
  const select_id = useId();
  const custom_id = useId();
  const custom = !is_catalogue_business_type(value);
  return (
    <div className="business-type-picker stack-tight">
      <div className="field">
        <label htmlFor={select_id}>Business type</label>
        <select
          id={select_id}
          value={custom ? custom_business_type : value}
          disabled={disabled}
          onChange={(event) => onChange(event.target.value === custom_business_type ? '' : event.target.value)}
        >
          {business_type_catalogue.map((group) => (
            <optgroup key={group.label} label={group.label}>
              {group.options.filter((option) => option.label !== CUSTOM_LABEL).map((option) => (
                <option key={option.label} value={option.label}>{option.label}</option>
              ))}
            </optgroup>
          ))}
          <optgroup label="Can't find your business?">
            <option value={custom_business_type}>{CUSTOM_LABEL}</option>
          </optgroup>
        </select>
      </div>
      {custom ? (
        <div className="field">
          <label htmlFor={custom_id}>Custom business type</label>
          <input
            id={custom_id}
            type="text"
            required
            autoFocus
            disabled={disabled}
            placeholder="Type your business, e.g. Mobile sauna rental"
            value={value}
            onChange={(event) => onChange(event.target.value)}
          />
        </div>
      ) : null}
      <p className="muted field-note">
        Your business type adapts terminology and starting templates from four core workspace packs. Review the suggested
        workflow for your business; each listed industry has not been independently validated.
      </p>
    </div>
  );
}
