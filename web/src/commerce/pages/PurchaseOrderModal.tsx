import { useMemo, useState, type FormEvent } from 'react';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord } from '../../data/types';
import { DialogActions, Field, Modal, failure_message } from '../../ui';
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
  const [form, set_form] = useState<PurchaseOrderForm>(initial);
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState('');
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

  const set = (key: 'vendor' | 'ordered_date' | 'expected_date' | 'notes') => (value: string) =>
    set_form((current) => ({ ...current, [key]: value }));
  const change_line = (id: string, change: (line: PurchaseOrderLineDraft) => PurchaseOrderLineDraft) =>
    set_form((current) => ({ ...current, lines: current.lines.map((line) => (line.id === id ? change(line) : line)) }));
  const remove_line = (id: string) =>
    set_form((current) => {
      const lines = current.lines.filter((line) => line.id !== id);
      return { ...current, lines: lines.length > 0 ? lines : [new_order_line()] };
    });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || !can_create_order(form)) return;
    set_saving(true);
    set_error('');
    try {
      await onCreate(form);
    } catch (failure) {
      set_error(failure_message(failure, PURCHASE_ORDER_SAVE_FAILED));
      set_saving(false);
    }
  };

  return (
    <Modal
      title={planned ? 'Review planned purchase order' : 'New purchase order'}
      subtitle={planned ? PLANNED_ORDER_SUBTITLE : MANUAL_ORDER_SUBTITLE}
      onClose={onClose}
      locked={saving}
    >
      <form className="stock-form" onSubmit={(event) => void submit(event)}>
        {vendor_names.length === 0 ? <p className="alert alert-warning field-wide">{NO_VENDORS_TEXT}</p> : null}
        <Field label="Vendor">
          {(id) => (
            <select id={id} required value={form.vendor} onChange={(event) => set('vendor')(event.target.value)}>
              <option value="">Select vendor…</option>
              {vendor_names.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
              {form.vendor && !vendor_names.includes(form.vendor) ? (
                <option value={form.vendor}>{form.vendor}</option>
              ) : null}
            </select>
          )}
        </Field>
        <Field label="Ordered date">
          {(id) => (
            <input
              id={id}
              type="date"
              required
              value={form.ordered_date}
              onChange={(event) => set('ordered_date')(event.target.value)}
            />
          )}
        </Field>
        <Field label="Expected date">
          {(id) => (
            <input
              id={id}
              type="date"
              value={form.expected_date}
              onChange={(event) => set('expected_date')(event.target.value)}
            />
          )}
        </Field>
        <Field label="Notes" className="field-wide">
          {(id) => (
            <textarea
              id={id}
              value={form.notes}
              placeholder="Vendor instructions, work-order references, shipping notes..."
              onChange={(event) => set('notes')(event.target.value)}
            />
          )}
        </Field>
        <div className="field-wide">
          {form.lines.map((line, index) => (
            <div className="po-line" key={line.id} aria-label={`Line ${index + 1}`} role="group">
              <Field label="Item">
                {(id) => (
                  <select
                    id={id}
                    value={line.inventory_id}
                    onChange={(event) =>
                      change_line(line.id, (current) =>
                        choose_line_item(current, by_id.get(event.target.value) ?? null),
                      )
                    }
                  >
                    <option value="">Choose item…</option>
                    {items.map(({ record, label }) => (
                      <option key={record.id} value={record.id}>
                        {label}
                      </option>
                    ))}
                  </select>
                )}
              </Field>
              <Field label="Packs">
                {(id) => (
                  <input
                    id={id}
                    type="number"
                    min="0"
                    step="0.001"
                    value={line_packs(line)}
                    onChange={(event) =>
                      change_line(line.id, (current) => set_line_packs(current, as_number(event.target.value)))
                    }
                  />
                )}
              </Field>
              <Field label="Units per pack">
                {(id) => (
                  <input
                    id={id}
                    type="number"
                    min="1"
                    step="1"
                    value={line.pack_size}
                    onChange={(event) =>
                      change_line(line.id, (current) => set_line_pack_size(current, as_number(event.target.value)))
                    }
                  />
                )}
              </Field>
              <Field label={`Cost per stock unit (${currency})`}>
                {(id) => (
                  <input
                    id={id}
                    type="number"
                    min="0"
                    step="0.01"
                    value={line.unit_cost}
                    onChange={(event) =>
                      change_line(line.id, (current) => ({ ...current, unit_cost: as_number(event.target.value) }))
                    }
                  />
                )}
              </Field>
              <button type="button" className="button-ghost" onClick={() => remove_line(line.id)}>
                Remove
              </button>
              <Field label="Supplier code">
                {(id) => (
                  <input
                    id={id}
                    value={line.supplier_code}
                    onChange={(event) =>
                      change_line(line.id, (current) => ({ ...current, supplier_code: event.target.value }))
                    }
                  />
                )}
              </Field>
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
        {error ? (
          <p className="alert field-wide" role="alert">
            {error}
          </p>
        ) : null}
        <DialogActions
          className="form-actions field-wide"
          submitLabel="Create purchase order"
          busyLabel="Creating…"
          busy={saving}
          submitDisabled={!can_create_order(form)}
          tutorialId="save-purchase-orders"
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
