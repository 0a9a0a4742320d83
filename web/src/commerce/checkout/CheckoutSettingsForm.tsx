// The checkout settings: how the shop sells and its one sales-tax rate.
import { useState, type FormEvent } from 'react';
import type { CheckoutSettings, ShopMode } from './checkout_answers';
import { bps_percent_text, percent_to_bps } from './checkout_money';

interface CheckoutSettingsFormProps {
  settings: CheckoutSettings;
  currency: string;
  canManage: boolean;
  busy: boolean;
  onSave: (mode: ShopMode, tax_bps: number) => void;
  onError: (message: string) => void;
}

const MODES: readonly [ShopMode, string][] = [
  ['retail', 'Retail / clothing'],
  ['oil-shop', 'Oil / repair shop'],
  ['general', 'Products & services'],
];

export function CheckoutSettingsForm({
  settings,
  currency,
  canManage,
  busy,
  onSave,
  onError,
}: CheckoutSettingsFormProps) {
  const [mode, set_mode] = useState<ShopMode>(settings.mode);
  const [percent, set_percent] = useState(settings.tax_confirmed ? bps_percent_text(settings.tax_bps) : '');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    try {
      onSave(mode, percent_to_bps(percent));
    } catch (failure) {
      onError((failure as Error).message);
    }
  };
  return (
    // The rate is checked and rounded to basis points here, so a rate finer than the field's
    // step (7.125) is taken and rounded rather than refused by the browser.
    <form className="checkout-settings" noValidate onSubmit={submit}>
      <label className="checkout-field">
        Business flow
        <select value={mode} disabled={!canManage} onChange={(event) => set_mode(event.target.value as ShopMode)}>
          {MODES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label className="checkout-field">
        Sales tax (%)
        <input
          type="number"
          min={0}
          max={100}
          step={0.01}
          required
          value={percent}
          disabled={!canManage}
          onChange={(event) => set_percent(event.target.value)}
        />
      </label>
      <p className="checkout-note">
        {`Currency: ${currency}. Prices exclude tax. Enter 0 only if no tax applies to these sales. This first checkout version uses one rate for all items.`}
      </p>
      <button type="submit" className="button-primary" disabled={!canManage || busy}>
        Confirm checkout settings
      </button>
    </form>
  );
}
