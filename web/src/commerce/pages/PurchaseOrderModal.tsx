import { useMemo } from 'react';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord } from '../../data/types';
import { InputField, RecordDialog, SelectField, TextAreaField, use_record_draft } from '../../ui';
import {
  NO_VENDORS_TEXT,
  PURCHASE_ORDER_SAVE_FAILED,
  can_create_order,
  choose_line_item,
  line_cost_amount,
  line_packs,
  new_order_line,
  order_total_text,
  set_line_pack_size,
  set_line_packs,
  type PurchaseOrderForm,
  type PurchaseOrderLineDraft,
} from './purchase_order_form';
import './stock_pages.css';

export interface PurchaseOrderModalProps {
  /** True when the planner filled the dialog. */
  planned: boolean;
  initial: PurchaseOrderForm;
  vendors: readonly ModuleRecord[];
  inventory: readonly ModuleRecord[];
  currency: string;
  money: (amount: number) => string;
  /** Creates the order; a failure is shown in the dialog, which keeps its entries. */
  onCreate: (form: PurchaseOrderForm) => Promise<void>;
  onClose: () => void;
}

export const MANUAL_ORDER_SUBTITLE =
  'When you receive this PO later, Ostrabel will post each line into inventory and create an auditable stock movement.';
export const PLANNED_ORDER_SUBTITLE =
  'Ostrabel prefilled this PO from stock levels and upcoming work. Review the vendor, quantities, cost, and dates before creating it.';

function as_number(text: string): number {
  const number = text.trim() === '' ? Number.NaN : Number(text);
  return Number.isFinite(number) ? number : 0;
}

/** The dialog that creates a purchase order, by hand or from the planner. */
export function PurchaseOrderModal(props: PurchaseOrderModalProps) {
  const { planned, initial, vendors, inventory, currency, money, onCreate, onClose } = props;
  const order = use_record_draft<PurchaseOrderForm>(initial, PURCHASE_ORDER_SAVE_FAILED);
  const { draft: form, set_draft: set_form } = order;
  const vendor_names = useMemo(
    () => vendors.map((vendor) => record_text(parse_record_data(vendor.data_json), 'name')).filter((name) => name),
    [vendors],
  );
  const items = useMemo(
    () =>
      inventory.map((record) => {
        const data = parse_record_data(record.data_json);
        const sku = record_text(data, 'sku');
        const name = record_text(data, 'item') || 'Unnamed item';
        return { record, label: sku ? `${sku} · ${name}` : name };
      }),
    [inventory],
  );
  const by_id = useMemo(() => new Map(inventory.map((record) => [record.id, record])), [inventory]);

  const set = order.field;
  const change_line = (id: string, change: (line: PurchaseOrderLineDraft) => PurchaseOrderLineDraft) =>
    set_form((current) => ({ ...current, lines: current.lines.map((line) => (line.id === id ? change(line) : line)) }));
  const remove_line = (id: string) =>
    set_form((current) => {
      const lines = current.lines.filter((line) => line.id !== id);
      return { ...current, lines: lines.length > 0 ? lines : [new_order_line()] };
    });

  return (
    <RecordDialog
      title={planned ? 'Review planned purchase order' : 'New purchase order'}
      subtitle={planned ? PLANNED_ORDER_SUBTITLE : MANUAL_ORDER_SUBTITLE}
      layout="grid"
      draft={order}
      onSubmit={() => {
        if (can_create_order(form)) void order.save(() => onCreate(form));
      }}
      onClose={onClose}
      submitLabel="Create purchase order"
      busyLabel="Creating…"
      submitDisabled={!can_create_order(form)}
      submitTutorialId="save-purchase-orders"
    >
      {vendor_names.length === 0 ? <p className="alert alert-warning field-wide">{NO_VENDORS_TEXT}</p> : null}
      <SelectField label="Vendor" required value={form.vendor} onChange={set('vendor')}>
        <option value="">Select vendor…</option>
        {vendor_names.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
        {form.vendor && !vendor_names.includes(form.vendor) ? <option value={form.vendor}>{form.vendor}</option> : null}
      </SelectField>
      <InputField label="Ordered date" type="date" required value={form.ordered_date} onChange={set('ordered_date')} />
      <InputField label="Expected date" type="date" value={form.expected_date} onChange={set('expected_date')} />
      <TextAreaField
        label="Notes"
        className="field-wide"
        value={form.notes}
        placeholder="Vendor instructions, work-order references, shipping notes..."
        onChange={set('notes')}
      />
      <div className="field-wide">
        {form.lines.map((line, index) => (
          <div className="po-line" key={line.id} aria-label={`Line ${index + 1}`} role="group">
            <SelectField
              label="Item"
              value={line.inventory_id}
              onChange={(id) => change_line(line.id, (current) => choose_line_item(current, by_id.get(id) ?? null))}
            >
              <option value="">Choose item…</option>
              {items.map(({ record, label }) => (
                <option key={record.id} value={record.id}>
                  {label}
                </option>
              ))}
            </SelectField>
            <InputField
              label="Packs"
              type="number"
              min="0"
              step="0.001"
              value={line_packs(line)}
              onChange={(text) => change_line(line.id, (current) => set_line_packs(current, as_number(text)))}
            />
            <InputField
              label="Units per pack"
              type="number"
              min="1"
              step="1"
              value={line.pack_size}
              onChange={(text) => change_line(line.id, (current) => set_line_pack_size(current, as_number(text)))}
            />
            <InputField
              label={`Cost per stock unit (${currency})`}
              type="number"
              min="0"
              step="0.01"
              value={line.unit_cost}
              onChange={(text) => change_line(line.id, (current) => ({ ...current, unit_cost: as_number(text) }))}
            />
            <button type="button" className="button-ghost" onClick={() => remove_line(line.id)}>
              Remove
            </button>
            <InputField
              label="Supplier code"
              value={line.supplier_code}
              onChange={(text) => change_line(line.id, (current) => ({ ...current, supplier_code: text }))}
            />
            <p className="po-line-summary">
              {`${line.quantity} stock units · ${line.purchase_unit || 'each'} · ${money(line_cost_amount(line))}`}
            </p>
          </div>
        ))}
        <button
          type="button"
          className="button-ghost"
          data-tutorial-id="add-line-purchase-orders"
          onClick={() => set_form((current) => ({ ...current, lines: [...current.lines, new_order_line()] }))}
        >
          + Add line
        </button>
      </div>
      <p className="field-wide">
        <strong>Purchase order total</strong> {money(Number(order_total_text(form.lines)))}
      </p>
    </RecordDialog>
  );
}
