import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { InputField, RecordDialog, SelectField, use_record_draft } from '../../ui';
import { parse_stock_number } from '../stock_math';
import { STOCK_UNITS } from './inventory_item_save';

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
  const record = use_record_draft<RecordData>(initial, 'The inventory item was not saved.');
  const form = record.draft;
  const set = record.field;
  const editing = item !== null;
  const reserved = item ? parse_stock_number(parse_record_data(item.data_json).reserved) : 0;
  const value = (key: string, fallback = '') => (Object.hasOwn(form, key) ? form[key] : fallback);

  const number_field = (key: string, label: string, step: string) => (
    <InputField label={label} type="number" min="0" step={step} value={value(key)} onChange={set(key)} />
  );

  return (
    <RecordDialog
      title={editing ? 'Edit inventory item' : 'Add inventory item'}
      subtitle={ITEM_MODAL_SUBTITLE}
      layout="grid"
      draft={record}
      onSubmit={() => {
        if (value('item').trim()) void record.save(() => onSave(form));
      }}
      onClose={onClose}
      submitLabel="Save inventory item"
      busyLabel="Saving…"
      submitDisabled={!value('item').trim()}
      submitTutorialId="save-inventory"
    >
      {TEXT_FIELDS.map((input) => (
        <InputField
          key={input.key}
          label={input.label}
          className={input.wide ? 'field-wide' : undefined}
          value={value(input.key)}
          placeholder={input.placeholder}
          required={input.key === 'item'}
          onChange={set(input.key)}
        />
      ))}
      <SelectField label="Stock unit" value={value('unit', 'each')} onChange={set('unit')}>
        {STOCK_UNITS.map((unit) => (
          <option key={unit} value={unit}>
            {unit}
          </option>
        ))}
      </SelectField>
      {number_field('on_hand', editing ? 'On-hand quantity' : 'Opening quantity', '0.001')}
      {number_field('reorder_point', 'Reorder point', '0.001')}
      {number_field('cost', `Unit cost (${currency})`, '0.01')}
      {number_field('price', `Sell price (${currency})`, '0.01')}
      <SelectField label="Preferred supplier" value={value('supplier')} onChange={set('supplier')}>
        <option value="">No supplier selected</option>
        {vendors.map((vendor) => {
          const name = record_text(parse_record_data(vendor.data_json), 'name');
          return (
            <option key={vendor.id} value={name}>
              {name || 'Unnamed vendor'}
            </option>
          );
        })}
      </SelectField>
      <InputField label="Supplier product code" value={value('supplier_code')} onChange={set('supplier_code')} />
      <InputField
        label="Purchase unit / pack name"
        value={value('purchase_unit', 'each')}
        placeholder="Pack, box, case…"
        onChange={set('purchase_unit')}
      />
      <InputField
        label="Stock units per pack"
        type="number"
        min="1"
        step="1"
        required
        value={value('pack_size', '1')}
        onChange={set('pack_size')}
      />
      {reserved > 0 ? (
        <p className="alert alert-warning field-wide">
          {`${record_text(parse_record_data(item?.data_json), 'reserved')} units are reserved by inventory operations. Use stock movements or the linked work order to release them.`}
        </p>
      ) : null}
    </RecordDialog>
  );
}
