// "Add a product or variant": one catalogue entry per size, color or part number. Its record
// id is fixed when the dialog opens, so a resent save is the same product.
import { useState, type FormEvent } from 'react';
import type { RecordData } from '../../data/types';
import { DialogActions, InputField, Modal, SelectField } from '../../ui';

export const STOCK_UNITS: readonly [string, string][] = [
  ['each', 'Each · whole items'],
  ['quart', 'Quart · measured'],
  ['liter', 'Liter · measured'],
  ['gallon', 'Gallon · measured'],
  ['meter', 'Meter · measured'],
  ['kg', 'Kilogram · measured'],
];

interface ProductModalProps {
  currency: string;
  busy: boolean;
  error: string;
  onSave: (id: string, data: RecordData) => Promise<boolean>;
  onClose: () => void;
}

const EMPTY: RecordData = {
  item: '',
  sku: '',
  barcode: '',
  size: '',
  color: '',
  price: '',
  cost: '0',
  on_hand: '0',
  reorder_point: '0',
  unit: 'each',
};

export function ProductModal({ currency, busy, error, onSave, onClose }: ProductModalProps) {
  const [id] = useState(() => `rec_${crypto.randomUUID()}`);
  const [data, set_data] = useState<RecordData>(EMPTY);
  const money_step = currency === 'JPY' ? '1' : '0.01';
  const field = (key: string) => ({
    value: data[key] ?? '',
    maxLength: 200,
    onChange: (value: string) => set_data((current) => ({ ...current, [key]: value })),
  });
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = Object.fromEntries(Object.entries(data).map(([key, value]) => [key, value.trim()]));
    if (await onSave(id, trimmed)) onClose();
  };
  return (
    <Modal
      title="Add a product or variant"
      subtitle="Use one product for each size, color, or part number."
      onClose={onClose}
      locked={busy}
    >
      <form className="record-form" onSubmit={(event) => void submit(event)}>
        <InputField label="Product / part name" required {...field('item')} />
        <InputField label="Unique SKU / part number" required {...field('sku')} />
        <InputField label="Barcode · optional" {...field('barcode')} />
        <InputField label="Size · optional" {...field('size')} />
        <InputField label="Color · optional" {...field('color')} />
        <InputField
          label={`Sell price (${currency})`}
          type="number"
          min={0}
          step={money_step}
          required
          {...field('price')}
        />
        <InputField label={`Unit cost (${currency})`} type="number" min={0} step={money_step} {...field('cost')} />
        <InputField label="Opening quantity" type="number" min={0} step="0.001" {...field('on_hand')} />
        <InputField label="Reorder at" type="number" min={0} step="0.001" {...field('reorder_point')} />
        <SelectField label="Stock unit" {...field('unit')}>
          {STOCK_UNITS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </SelectField>
        {error ? (
          <p className="checkout-error field-wide" role="alert">
            {error}
          </p>
        ) : null}
        <DialogActions submitLabel="Save product" busyLabel="Saving…" busy={busy} onCancel={onClose} />
      </form>
    </Modal>
  );
}
