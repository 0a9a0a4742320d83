import { useState, type FormEvent } from 'react';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { DialogActions, Field, Modal, failure_message } from '../../ui';
import { parse_stock_number } from '../stock_math';
import { STOCK_UNITS } from './inventory_item_save';
import './stock_pages.css';

export interface InventoryItemModalProps {
  /** The item being edited; null for a new one. */
  item: ModuleRecord | null;
  initial: RecordData;
  vendors: readonly ModuleRecord[];
  currency: string;
  /** Saves the form; a failure is shown in the dialog, which keeps its entries. */
  onSave: (form: RecordData) => Promise<void>;
  onClose: () => void;
}

export const ITEM_MODAL_SUBTITLE =
  'Set the reorder threshold and preferred supplier so Business Pulse and Procurement Planner can anticipate shortages.';

type Input = { key: string; label: string; placeholder?: string; wide?: boolean };

const TEXT_FIELDS: readonly Input[] = [
  { key: 'item', label: 'Item name', wide: true },
  { key: 'sku', label: 'SKU', placeholder: 'PART-001' },
  { key: 'category', label: 'Category' },
  { key: 'location', label: 'Location', placeholder: 'Warehouse A / Truck 2 / Shelf B' },
  { key: 'barcode', label: 'Barcode' },
  { key: 'size', label: 'Size' },
  { key: 'color', label: 'Color' },
];

/** The dialog that adds or edits an inventory item. */
export function InventoryItemModal({ item, initial, vendors, currency, onSave, onClose }: InventoryItemModalProps) {
  const [form, set_form] = useState<RecordData>(initial);
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState('');
  const editing = item !== null;
  const reserved = item ? parse_stock_number(parse_record_data(item.data_json).reserved) : 0;
  const value = (key: string, fallback = '') => (Object.hasOwn(form, key) ? form[key] : fallback);
  const set = (key: string) => (next: string) => set_form((current) => ({ ...current, [key]: next }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || !value('item').trim()) return;
    set_saving(true);
    set_error('');
    try {
      await onSave(form);
    } catch (failure) {
      set_error(failure_message(failure, 'The inventory item was not saved.'));
      set_saving(false);
    }
  };

  const number_field = (key: string, label: string, step: string, min = '0', fallback = '') => (
    <Field label={label}>
      {(id) => (
        <input
          id={id}
          type="number"
          min={min}
          step={step}
          value={value(key, fallback)}
          onChange={(event) => set(key)(event.target.value)}
        />
      )}
    </Field>
  );

  return (
    <Modal
      title={editing ? 'Edit inventory item' : 'Add inventory item'}
      subtitle={ITEM_MODAL_SUBTITLE}
      onClose={onClose}
      locked={saving}
    >
      <form className="stock-form" onSubmit={(event) => void submit(event)}>
        {TEXT_FIELDS.map((input) => (
          <Field key={input.key} label={input.label} className={input.wide ? 'field-wide' : undefined}>
            {(id) => (
              <input
                id={id}
                value={value(input.key)}
                placeholder={input.placeholder}
                required={input.key === 'item'}
                onChange={(event) => set(input.key)(event.target.value)}
              />
            )}
          </Field>
        ))}
        <Field label="Stock unit">
          {(id) => (
            <select id={id} value={value('unit', 'each')} onChange={(event) => set('unit')(event.target.value)}>
              {STOCK_UNITS.map((unit) => (
                <option key={unit} value={unit}>
                  {unit}
                </option>
              ))}
            </select>
          )}
        </Field>
        {number_field('on_hand', editing ? 'On-hand quantity' : 'Opening quantity', '0.001')}
        {number_field('reorder_point', 'Reorder point', '0.001')}
        {number_field('cost', `Unit cost (${currency})`, '0.01')}
        {number_field('price', `Sell price (${currency})`, '0.01')}
        <Field label="Preferred supplier">
          {(id) => (
            <select id={id} value={value('supplier')} onChange={(event) => set('supplier')(event.target.value)}>
              <option value="">No supplier selected</option>
              {vendors.map((vendor) => {
                const name = record_text(parse_record_data(vendor.data_json), 'name');
                return (
                  <option key={vendor.id} value={name}>
                    {name || 'Unnamed vendor'}
                  </option>
                );
              })}
            </select>
          )}
        </Field>
        <Field label="Supplier product code">
          {(id) => (
            <input
              id={id}
              value={value('supplier_code')}
              onChange={(event) => set('supplier_code')(event.target.value)}
            />
          )}
        </Field>
        <Field label="Purchase unit / pack name">
          {(id) => (
            <input
              id={id}
              value={value('purchase_unit', 'each')}
              placeholder="Pack, box, case…"
              onChange={(event) => set('purchase_unit')(event.target.value)}
            />
          )}
        </Field>
        <Field label="Stock units per pack">
          {(id) => (
            <input
              id={id}
              type="number"
              min="1"
              step="1"
              required
              value={value('pack_size', '1')}
              onChange={(event) => set('pack_size')(event.target.value)}
            />
          )}
        </Field>
        {reserved > 0 ? (
          <p className="alert alert-warning field-wide">
            {`${record_text(parse_record_data(item?.data_json), 'reserved')} units are reserved by inventory operations. Use stock movements or the linked work order to release them.`}
          </p>
        ) : null}
        {error ? (
          <p className="alert field-wide" role="alert">
            {error}
          </p>
        ) : null}
        <DialogActions
          className="form-actions field-wide"
          submitLabel="Save inventory item"
          busyLabel="Saving…"
          busy={saving}
          submitDisabled={!value('item').trim()}
          tutorialId="save-inventory"
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
