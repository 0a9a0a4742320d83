// The form of a production completion: the order, the materials actually consumed, the good and
// scrap output, notes and the confirmation that these are the actual quantities.
import type { ProductionEntries, ProductionItem } from '../production_request';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import { InputField, SelectField, TextAreaField } from '../../ui';
import { ConfirmCheck } from './ConfirmCheck';
import { item_label, type RawRecord } from './ProductionViews';

const FINISHED = new Set(['complete', 'completed', 'cancelled', 'canceled']);

export interface ProductionFormProps {
  entries: ProductionEntries;
  /** Changes the entries; unticks the confirmation unless `untick` is false. */
  change: (patch: Partial<ProductionEntries>, untick?: boolean) => void;
  orders: RawRecord[];
  items: ProductionItem[];
  disabled: boolean;
  onReview: () => void;
}

export function ProductionForm({ entries, change, orders, items, disabled, onReview }: ProductionFormProps) {
  const open_orders = orders.filter((order) => {
    const status = record_text(parse_record_data(order.data_json), 'status').toLowerCase();
    return !FINISHED.has(status);
  });
  const order_label = (order: RawRecord) => {
    const data = parse_record_data(order.data_json);
    return `${record_text(data, 'number') || order.id} · ${record_text(data, 'product') || record_text(data, 'customer')}`;
  };
  const item_options = (placeholder: string) => (
    <>
      <option value="">{placeholder}</option>
      {items.map((item) => (
        <option key={item.id} value={item.id}>
          {item_label(item)}
        </option>
      ))}
    </>
  );
  const set_material = (index: number, patch: Partial<ProductionEntries['materials'][number]>) =>
    change({ materials: entries.materials.map((row, n) => (n === index ? { ...row, ...patch } : row)) });
  return (
    <form
      className="record-form-grid"
      aria-label="Production completion"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        onReview();
      }}
    >
      <SelectField
        label="Production order"
        required
        value={entries.order?.id ?? ''}
        disabled={disabled}
        onChange={(id) => {
          const order = open_orders.find((row) => row.id === id);
          change({ order: order ? { id: order.id, updated_at: order.updated_at } : null });
        }}
      >
        <option value="">Choose an unfinished production order</option>
        {open_orders.map((order) => (
          <option key={order.id} value={order.id}>
            {order_label(order)}
          </option>
        ))}
      </SelectField>
      <p className="muted field-wide">
        The list shows up to 500 recently updated matching orders. Search by order number to find an older order.
      </p>
      <fieldset className="receiving-line field-wide">
        <legend>Actual materials consumed</legend>
        {entries.materials.map((row, index) => (
          <div className="record-form-grid" key={index}>
            <SelectField
              label={`Material ${index + 1}`}
              value={row.inventory_id}
              disabled={disabled}
              onChange={(value) => set_material(index, { inventory_id: value })}
            >
              {item_options('Choose a material')}
            </SelectField>
            <InputField
              label="Quantity consumed"
              inputMode="decimal"
              value={row.quantity}
              disabled={disabled}
              onChange={(value) => set_material(index, { quantity: value })}
            />
            {entries.materials.length > 1 ? (
              <button
                type="button"
                className="button-ghost"
                disabled={disabled}
                onClick={() => change({ materials: entries.materials.filter((_, n) => n !== index) })}
              >
                Remove material {index + 1}
              </button>
            ) : null}
          </div>
        ))}
        <button
          type="button"
          className="button-ghost"
          disabled={disabled || entries.materials.length >= 100}
          onClick={() => change({ materials: [...entries.materials, { inventory_id: '', quantity: '' }] }, false)}
        >
          Add material
        </button>
      </fieldset>
      <fieldset className="receiving-line field-wide">
        <legend>Actual output</legend>
        <SelectField
          label="Finished product"
          value={entries.output.inventory_id}
          disabled={disabled}
          onChange={(value) => change({ output: { ...entries.output, inventory_id: value } })}
        >
          {item_options('Choose a finished product')}
        </SelectField>
        <InputField
          label="Good quantity"
          inputMode="decimal"
          value={entries.output.good}
          disabled={disabled}
          onChange={(value) => change({ output: { ...entries.output, good: value } })}
        />
        <InputField
          label="Scrap quantity"
          inputMode="decimal"
          value={entries.output.scrap}
          disabled={disabled}
          onChange={(value) => change({ output: { ...entries.output, scrap: value } })}
        />
        <p className="muted">Scrap is documented as rejected output and is never added to usable inventory.</p>
      </fieldset>
      <TextAreaField
        label="Production notes"
        maxLength={4000}
        rows={2}
        value={entries.notes}
        disabled={disabled}
        onChange={(value) => change({ notes: value })}
      />
      <ConfirmCheck
        text="I checked the actual material consumption, good output and scrap."
        checked={entries.confirmed}
        disabled={disabled}
        onChange={(checked) => change({ confirmed: checked }, false)}
      />
      <div className="button-row field-wide">
        <button type="submit" className="button-primary" disabled={disabled || !entries.confirmed}>
          Review production completion
        </button>
      </div>
    </form>
  );
}
