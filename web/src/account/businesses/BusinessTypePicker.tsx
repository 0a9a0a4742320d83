import { useId, useState } from 'react';
import { business_type_catalogue, custom_business_type } from '../../data/catalogue';

const CUSTOM_LABEL = 'Other / Custom Business Type';
const CATALOGUE_LABELS = new Set(
  business_type_catalogue
    .flatMap((group) => group.options.map((option) => option.label))
    .filter((label) => label !== CUSTOM_LABEL),
);

/** Whether the text is one of the catalogue's business types (the custom entry aside). */
export function is_catalogue_business_type(value: string): boolean {
  return CATALOGUE_LABELS.has(value);
}

export interface BusinessTypePickerProps {
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}

/**
 * The business-type choice, grouped as the catalogue groups them, with a custom type as the last resort.
 * Once the user chooses the custom type or types into its field, the field stays until a catalogue type is
 * chosen from the list: a custom text that happens to pass through a catalogue label ("Towing" on the way
 * to "Towing & Recovery") keeps its field and is stored as typed.
 */
export function BusinessTypePicker({ value, onChange, disabled }: BusinessTypePickerProps) {
  const select_id = useId();
  const custom_id = useId();
  const [typing_custom, set_typing_custom] = useState(false);
  const custom = typing_custom || !is_catalogue_business_type(value);
  return (
    <div className="business-type-picker stack-tight">
      <div className="field">
        <label htmlFor={select_id}>Business type</label>
        <select
          id={select_id}
          value={custom ? custom_business_type : value}
          disabled={disabled}
          onChange={(event) => {
            const chosen = event.target.value;
            set_typing_custom(chosen === custom_business_type);
            onChange(chosen === custom_business_type ? '' : chosen);
          }}
        >
          {business_type_catalogue.map((group) => (
            <optgroup key={group.label} label={group.label}>
              {group.options
                .filter((option) => option.label !== CUSTOM_LABEL)
                .map((option) => (
                  <option key={option.label} value={option.label}>
                    {option.label}
                  </option>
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
            onChange={(event) => {
              set_typing_custom(true);
              onChange(event.target.value);
            }}
          />
        </div>
      ) : null}
      <p className="muted field-note">
        Your business type adapts terminology and starting templates from four core workspace packs. Review the
        suggested workflow for your business; each listed industry has not been independently validated.
      </p>
    </div>
  );
}
