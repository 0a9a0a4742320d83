// The editor of one quote, invoice or expense: the module's fields, and for quotes and invoices
// the linked customer, line items, tax rate and live totals.
import { useEffect, useId, useMemo, useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { RecordData } from '../../data/types';
import { DraftRecoveryNotice } from '../../records/DraftRecoveryNotice';
import { use_draft_recovery } from '../../records/use_draft_recovery';
import { RecordDialog, use_record_draft } from '../../ui';
import { select_options } from '../../shell/records/field_kinds';
import { cents_number, line_total_cents } from '../../money/cents';
import { known_currency, shown_money, type WorkspaceCurrency } from '../../money/currency_display';
import { line_item_number, type LineItem } from '../line_items';
import { recompute_document_totals } from '../documents/document_totals';
import {
  computed_fields,
  financial_field_kind,
  financial_status_choices,
  is_document_module,
  type FinancialModuleId,
} from '../documents/financial_modules';
import { linked_contact_option, type ContactOption } from '../documents/contact_search';
import { ContactPicker } from './ContactPicker';
import { singular_label } from '../../shell/records/module_nouns';

export const SAVE_FAILED_MESSAGE = 'Could not save this financial record.';
export const PAID_READ_ONLY_NOTE =
  'Paid is read-only here. Use the Payments action on the Invoices page or Reports → Collections + Payments so the payment ledger, balance, and status stay synchronized.';

/** The editor's state: the record's fields, and its line items apart while they are edited. */
export interface FinancialForm {
  data: RecordData;
  items: LineItem[];
}

export interface FinancialRecordEditorProps {
  module: ModuleDefinition & { id: FinancialModuleId };
  isEditing: boolean;
  initial: FinancialForm;
  /** The key its draft is kept under ("" keeps none). */
  draftKey: string;
  /** The business whose customers a document can be linked to. */
  workspaceId: string;
  currency: WorkspaceCurrency;
  onClose: () => void;
  /** Saves the recomputed data; rejects with the sentence to show. */
  onSave: (data: RecordData) => Promise<void>;
}

/** The data the form stands for: its fields with the line items written back as JSON text. */
export function form_data(module_id: string, form: FinancialForm): RecordData {
  if (!is_document_module(module_id)) return form.data;
  const items = form.items.map((item) => ({
    id: item.id ?? '',
    description: item.description,
    quantity: item.quantity,
    rate: item.rate,
  }));
  return recompute_document_totals(module_id, { ...form.data, line_items: JSON.stringify(items) });
}

const FIGURES: readonly [string, string][] = [
  ['Subtotal', 'subtotal'],
  ['Tax', 'tax'],
  ['Total', 'total'],
];
const INVOICE_FIGURES: readonly [string, string][] = [
  ['Paid', 'paid'],
  ['Balance', 'balance'],
];

export function FinancialRecordEditor({
  module,
  isEditing,
  initial,
  draftKey,
  workspaceId,
  currency,
  onClose,
  onSave,
}: FinancialRecordEditorProps) {
  const record = use_record_draft<FinancialForm>(initial, SAVE_FAILED_MESSAGE);
  const { draft: form, set_draft: set_form } = record;
  const recovery = use_draft_recovery(draftKey, form, set_form, draftKey !== '');
  const id_prefix = useId();
  const documents = is_document_module(module.id);
  const computed = computed_fields(module.id);
  const fields = module.columns.filter((column) => !computed.has(column.key));
  const totals = useMemo(() => form_data(module.id, form), [module.id, form]);
  const waiting_for_draft = recovery.candidate !== null;
  // Money is neither shown nor saved in a currency the business does not use: the form waits.
  const waiting_for_currency = known_currency(currency) === null;

  const set_field = (key: string, value: string) =>
    set_form((current) => ({ ...current, data: { ...current.data, [key]: value } }));
  const set_item = (index: number, patch: Partial<LineItem>) =>
    set_form((current) => ({
      ...current,
      items: current.items.map((item, at) => (at === index ? { ...item, ...patch } : item)),
    }));
  const add_item = () =>
    set_form((current) => ({
      ...current,
      items: [...current.items, { id: crypto.randomUUID(), description: '', quantity: '1', rate: '' }],
    }));
  const remove_item = (index: number) =>
    set_form((current) => ({ ...current, items: current.items.filter((_, at) => at !== index) }));

  // The name of the linked customer: read for the customer the form holds, known once chosen.
  const [linked, set_linked] = useState<{ id: string; label: string } | null>(null);
  const contact_id = typeof form.data.contact_id === 'string' ? form.data.contact_id : '';
  const linked_id = linked?.id;
  useEffect(() => {
    if (contact_id === '' || linked_id === contact_id) return;
    let current = true;
    linked_contact_option(workspaceId, contact_id).then(
      (contact) => {
        if (current && contact) set_linked(contact);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [workspaceId, contact_id, linked_id]);

  const choose_contact = (contact: ContactOption | null) => {
    set_linked(contact ?? { id: '', label: '' });
    set_form((current) => ({
      ...current,
      data: {
        ...current.data,
        contact_id: contact?.id ?? '',
        customer: contact?.customerName || (typeof current.data.customer === 'string' ? current.data.customer : ''),
      },
    }));
  };

  const submit = async () => {
    if (waiting_for_draft || waiting_for_currency) return;
    if (await record.save(() => onSave(form_data(module.id, form)))) recovery.clear();
  };

  const text = (key: string) => {
    const value = form.data[key];
    return typeof value === 'string' ? value : '';
  };
  const money = (amount: number) => shown_money(amount, currency);

  return (
    <RecordDialog
      title={`${isEditing ? 'Edit' : 'New'} ${singular_label(module.label)}`}
      eyebrow="FINANCIAL RECORD"
      layout="stacked"
      formClassName="financial-editor"
      notice={<DraftRecoveryNotice recovery={recovery} />}
      draft={record}
      onSubmit={() => void submit()}
      onClose={onClose}
      submitLabel="Save record"
      busyLabel="Saving…"
      submitDisabled={waiting_for_draft || waiting_for_currency}
      submitTutorialId={`save-${module.id}`}
    >
      <fieldset className="financial-editor-body" disabled={waiting_for_draft || waiting_for_currency}>
        <div className="record-form-fields">
          {documents ? (
            <div className="field">
              <label htmlFor={`${id_prefix}-contact`}>Linked customer</label>
              <ContactPicker
                id={`${id_prefix}-contact`}
                workspaceId={workspaceId}
                value={contact_id}
                valueLabel={linked?.id === contact_id ? linked.label : ''}
                onChoose={choose_contact}
              />
            </div>
          ) : null}
          {fields.map((column, index) => {
            const id = `${id_prefix}-${column.key}`;
            const kind = financial_field_kind(column.key);
            const value = text(column.key);
            return (
              <div className="field" key={column.key}>
                <label htmlFor={id}>{column.label}</label>
                {kind === 'status' ? (
                  <select
                    id={id}
                    value={value}
                    data-tutorial-id={`status-${module.id}`}
                    onChange={(event) => set_field(column.key, event.target.value)}
                  >
                    <option value="">Select…</option>
                    {select_options(financial_status_choices[module.id], value).map((choice) => (
                      <option key={choice} value={choice}>
                        {choice}
                      </option>
                    ))}
                  </select>
                ) : (
                  <input
                    id={id}
                    type={kind === 'date' ? 'date' : kind === 'money' ? 'number' : 'text'}
                    step={kind === 'money' ? '0.01' : undefined}
                    min={kind === 'money' ? '0' : undefined}
                    value={value}
                    autoFocus={module.id === 'expenses' && index === 0}
                    onChange={(event) => set_field(column.key, event.target.value)}
                  />
                )}
              </div>
            );
          })}
        </div>
        {documents ? (
          <section className="financial-line-items" aria-label="Line items">
            <div className="financial-line-items-head">
              <div>
                <h3>Line items</h3>
                <p className="muted">Build the quote or invoice from products and services.</p>
              </div>
              <button type="button" className="button-ghost" onClick={add_item}>
                + Add item
              </button>
            </div>
            {form.items.length === 0 ? (
              <p className="muted">No line items yet. Add a product or service.</p>
            ) : (
              form.items.map((item, index) => {
                const amount = cents_number(
                  line_total_cents(line_item_number(item.quantity), line_item_number(item.rate)),
                );
                const item_id = `${id_prefix}-item-${index}`;
                return (
                  <div className="financial-line-item" key={item.id ?? index}>
                    <div className="field">
                      <label htmlFor={`${item_id}-description`}>Description</label>
                      <input
                        id={`${item_id}-description`}
                        value={item.description}
                        onChange={(event) => set_item(index, { description: event.target.value })}
                      />
                    </div>
                    <div className="field">
                      <label htmlFor={`${item_id}-quantity`}>Qty</label>
                      <input
                        id={`${item_id}-quantity`}
                        type="number"
                        min="0"
                        step="0.01"
                        value={item.quantity}
                        onChange={(event) => set_item(index, { quantity: event.target.value })}
                      />
                    </div>
                    <div className="field">
                      <label htmlFor={`${item_id}-rate`}>Rate</label>
                      <input
                        id={`${item_id}-rate`}
                        type="number"
                        min="0"
                        step="0.01"
                        value={item.rate}
                        onChange={(event) => set_item(index, { rate: event.target.value })}
                      />
                    </div>
                    <output className="financial-line-amount">{money(amount)}</output>
                    <button type="button" className="button-ghost" onClick={() => remove_item(index)}>
                      Remove
                    </button>
                  </div>
                );
              })
            )}
            <div className="financial-totals-row">
              <div className="field">
                <label htmlFor={`${id_prefix}-tax-rate`}>Tax rate (%)</label>
                <input
                  id={`${id_prefix}-tax-rate`}
                  type="number"
                  min="0"
                  step="0.01"
                  value={text('tax_rate')}
                  onChange={(event) => set_field('tax_rate', event.target.value)}
                />
              </div>
              <dl className="financial-live-totals" aria-label="Totals">
                {[...FIGURES, ...(module.id === 'invoices' ? INVOICE_FIGURES : [])].map(([label, key]) => (
                  <div key={key}>
                    <dt>{label}</dt>
                    <dd>{money(Number(totals[key] ?? 0))}</dd>
                  </div>
                ))}
              </dl>
            </div>
            {module.id === 'invoices' ? <p className="muted">{PAID_READ_ONLY_NOTE}</p> : null}
          </section>
        ) : null}
      </fieldset>
    </RecordDialog>
  );
}
