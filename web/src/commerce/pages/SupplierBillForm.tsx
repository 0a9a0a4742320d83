// The form of one supplier-bill action: a new bill, a payment, credit, refund or credit
// application already agreed elsewhere, a correction of one of them, or the voiding of a bill.
// The dialog holds the entries; this only shows them.
import { useEffect, useRef, type ReactNode } from 'react';
import type { ModuleRecord } from '../../data/types';
import { format_minor_money } from '../../money/money_format';
import { InputField, SelectField, TextAreaField } from '../../ui';
import { PAYMENT_METHODS, vendor_label, type ShownBill } from '../supplier_bill_texts';
import { ConfirmCheck } from './ConfirmCheck';
import { supplier_bill_due_minor, supplier_credit_owed_minor, type BillAction } from '../supplier_bills';

export interface BillFormEntries {
  action: BillAction | '';
  supplier_id: string;
  invoice_number: string;
  invoice_date: string;
  due_date: string;
  notes: string;
  amount: string;
  date: string;
  method: string;
  reference: string;
  reason: string;
  confirmed: boolean;
  /** The payment, credit or refund being corrected. */
  entry_id: string;
  /** The credit application being corrected. */
  transfer: {
    id: string;
    target_bill_id: string;
    target_version: number;
    source_invoice?: string;
    target_invoice?: string;
  } | null;
  target_id: string;
  target_search: string;
}

export interface CreditTargets {
  bills: ShownBill[];
  total: number;
  offset: number;
}

interface FormText {
  title: string;
  submit: string;
}

const FORMS: Record<BillAction, FormText> = {
  create: { title: 'Add the supplier’s invoice', submit: 'Save supplier bill' },
  record_payment: { title: 'Record a payment already made', submit: 'Save payment record' },
  record_credit: { title: 'Record an issued supplier credit', submit: 'Save supplier credit' },
  record_refund: { title: 'Record a supplier refund already received', submit: 'Save refund receipt' },
  transfer_credit: { title: 'Apply available credit to another bill', submit: 'Apply supplier credit' },
  reverse_payment: { title: 'Reverse an incorrect payment record', submit: 'Confirm record correction' },
  reverse_credit: { title: 'Reverse an incorrect credit record', submit: 'Confirm credit correction' },
  reverse_refund: { title: 'Correct a refund receipt record', submit: 'Confirm refund correction' },
  reverse_transfer: { title: 'Correct a credit application', submit: 'Confirm application correction' },
  void_bill: { title: 'Void this bill', submit: 'Confirm void bill' },
};

export interface SupplierBillFormProps {
  entries: BillFormEntries;
  change: (patch: Partial<BillFormEntries>) => void;
  /** The currency of the order (a new bill) or of the open bill. */
  currency: string;
  vendors: readonly ModuleRecord[];
  /** The open bill, for what the credit and correction forms say. */
  bill: ShownBill | null;
  /** The amount of the payment being corrected, when known. */
  reversed_amount_minor: number | null;
  targets: CreditTargets | null;
  writable: boolean;
  busy: boolean;
  onSubmit: () => void;
  onCancel: () => void;
  onFindTargets: (offset: number) => void;
}

/** The open form of the chosen action, with "Cancel editing" and its submit button. */
export function SupplierBillForm(props: SupplierBillFormProps) {
  const { entries, change, currency, writable, bill } = props;
  const action = entries.action;
  const form = useRef<HTMLFormElement>(null);
  // A form opened from a bill's actions appears below its history: bring it into view.
  useEffect(() => {
    if (action) form.current?.scrollIntoView?.({ block: 'nearest' });
  }, [action]);
  if (!action) return null;
  const text = (key: keyof BillFormEntries, label: string, extra: Record<string, unknown> = {}) => (
    <InputField
      label={label}
      value={entries[key] as string}
      disabled={!writable}
      onChange={(value) => change({ [key]: value })}
      {...extra}
    />
  );
  const amount = (label: string) => text('amount', `${label} (${currency})`, { inputMode: 'decimal' });
  const date = (label: string) => text('date', label, { type: 'date' });
  const reference = (label: string, placeholder?: string) => text('reference', label, { maxLength: 100, placeholder });
  const reason = (label: string, extra: Record<string, unknown> = {}) => (
    <TextAreaField
      label={label}
      rows={2}
      maxLength={1000}
      value={entries.reason}
      disabled={!writable}
      onChange={(value) => change({ reason: value })}
      {...extra}
    />
  );
  const method = (label: string) => (
    <SelectField
      label={label}
      value={entries.method}
      disabled={!writable}
      onChange={(value) => change({ method: value })}
    >
      {PAYMENT_METHODS.map(([id, name]) => (
        <option key={id} value={id}>
          {name}
        </option>
      ))}
    </SelectField>
  );
  const confirm = (words: string) => (
    <ConfirmCheck
      text={words}
      checked={entries.confirmed}
      disabled={!writable}
      onChange={(checked) => change({ confirmed: checked })}
    />
  );
  const available = bill ? `Available credit: ${format_minor_money(supplier_credit_owed_minor(bill), currency)}` : '';

  let body: ReactNode;
  switch (action) {
    case 'create':
      body = (
        <>
          <p className="muted field-wide">
            Enter the actual invoice total, including its taxes and delivery charges. A bill may cover a partial
            delivery. Confirm the supplier below; suppliers are linked by their saved record, not by a matching name.
          </p>
          {props.vendors.length === 0 ? (
            <p className="alert alert-warning field-wide">
              Add the supplier in Vendors / Suppliers first, then reopen this order.
            </p>
          ) : null}
          <SelectField
            label="Supplier"
            value={entries.supplier_id}
            disabled={!writable}
            onChange={(value) => change({ supplier_id: value })}
          >
            <option value="">Choose the supplier</option>
            {props.vendors.map((vendor) => (
              <option key={vendor.id} value={vendor.id}>
                {vendor_label(vendor)}
              </option>
            ))}
          </SelectField>
          {text('invoice_number', 'Supplier invoice number', { maxLength: 100 })}
          {text('invoice_date', 'Invoice date', { type: 'date' })}
          {text('due_date', 'Due date', { type: 'date' })}
          {amount('Total including tax and delivery')}
          <TextAreaField
            label="Bill notes"
            rows={2}
            maxLength={2000}
            value={entries.notes}
            disabled={!writable}
            onChange={(value) => change({ notes: value })}
          />
        </>
      );
      break;
    case 'record_payment':
      body = (
        <>
          <p className="muted field-wide">
            This records an external payment against the bill. It does not initiate a bank transfer or card charge.
          </p>
          {amount('Payment amount')}
          {date('Payment date')}
          {method('Payment method')}
          {reference('Payment reference', 'Bank reference, check or receipt number')}
          {confirm('I confirmed this payment was already made outside Ostrabel.')}
        </>
      );
      break;
    case 'record_credit':
      body = (
        <>
          <p className="muted field-wide">
            Enter the credit note issued by this supplier for this invoice, including any credited tax or delivery. This
            reduces the amount owed; it does not return stock or record a cash refund.
          </p>
          {amount('Credit amount')}
          {date('Credit note date')}
          {reference('Supplier credit note number')}
          {reason('Credit reason / return reference', { minLength: 3 })}
          {confirm('I confirmed the supplier issued this credit note.')}
        </>
      );
      break;
    case 'record_refund':
      body = (
        <>
          <p className="muted field-wide">
            Record money the supplier has already returned to you. Check your bank, card or receipt first; this does not
            request or initiate a refund.
          </p>
          <p className="field-wide">{available}</p>
          {amount('Refund amount')}
          {date('Refund received date')}
          {method('Refund method')}
          {reference('Refund reference')}
          {confirm('I confirmed this supplier refund was already received.')}
        </>
      );
      break;
    case 'transfer_credit':
      body = (
        <>
          <p className="muted field-wide">
            Apply credit still owed back on this bill to an unpaid bill for the same supplier, location and currency.
            Confirm the supplier has agreed to this application.
          </p>
          <p className="field-wide">{available}</p>
          {text('target_search', 'Find target bill', { placeholder: 'Invoice or purchase order number' })}
          <button
            type="button"
            className="button-ghost"
            disabled={props.busy || !writable}
            onClick={() => props.onFindTargets(0)}
          >
            Find eligible bills
          </button>
          <TargetChoice {...props} />
          {amount('Credit to apply')}
          {date('Credit application date')}
          {reference('Credit application reference')}
          {confirm('I confirmed the supplier agreed to apply this credit to the selected bill.')}
        </>
      );
      break;
    case 'reverse_payment':
      body = (
        <p className="muted field-wide">
          This removes{' '}
          {props.reversed_amount_minor === null
            ? 'the payment'
            : format_minor_money(props.reversed_amount_minor, currency)}{' '}
          from the recorded paid balance and preserves its history. It does not refund money.
        </p>
      );
      break;
    case 'reverse_credit':
      body = (
        <p className="muted field-wide">
          Reverse this credit record and restore the bill balance. Stock and recorded payments are unchanged.
        </p>
      );
      break;
    case 'reverse_refund':
      body = (
        <p className="muted field-wide">
          Correct an inaccurate refund receipt record. This restores the amount owed back and does not return money to
          the supplier.
        </p>
      );
      break;
    case 'reverse_transfer':
      body = (
        <p className="muted field-wide">
          Reverse this application from {entries.transfer?.source_invoice ?? ''} to{' '}
          {entries.transfer?.target_invoice ?? ''}. This restores available source credit and reopens the target
          balance. Correct dependent refunds or onward credit applications first.
        </p>
      );
      break;
    case 'void_bill':
      body = (
        <p className="muted field-wide">
          Void an incorrect or cancelled invoice. The original bill remains in history; create a replacement for
          corrected details.
        </p>
      );
      break;
  }
  const correction = action.startsWith('reverse_') || action === 'void_bill';
  return (
    <form
      ref={form}
      className="record-form-grid receiving-line"
      aria-label={FORMS[action].title}
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        props.onSubmit();
      }}
    >
      <h4 className="field-wide">{FORMS[action].title}</h4>
      {body}
      {correction ? reason('Correction reason') : null}
      <div className="button-row form-actions field-wide">
        <button type="button" className="button-ghost" disabled={props.busy} onClick={props.onCancel}>
          Cancel editing
        </button>
        <button type="submit" className="button-primary" disabled={!writable}>
          {FORMS[action].submit}
        </button>
      </div>
    </form>
  );
}

/** The eligible bills of a credit application, a page of 25 at a time. */
function TargetChoice({ entries, change, targets, writable, busy, onFindTargets, currency }: SupplierBillFormProps) {
  if (!targets) return null;
  if (targets.total === 0) {
    return (
      <p className="muted field-wide">
        No unpaid bills match for this supplier and currency. You can keep the credit available or record a refund when
        it arrives.
      </p>
    );
  }
  return (
    <>
      <SelectField
        label="Apply to bill"
        value={entries.target_id}
        disabled={!writable}
        onChange={(value) => change({ target_id: value })}
      >
        <option value="">Choose the invoice to reduce</option>
        {targets.bills.map((target) => (
          <option key={target.id} value={target.id}>
            {target.invoice_number} · {target.order_number ?? ''} ·{' '}
            {format_minor_money(supplier_bill_due_minor(target), currency)} due
          </option>
        ))}
      </SelectField>
      <p className="muted field-wide">
        {targets.total} eligible bills · showing {targets.offset + 1}–{targets.offset + targets.bills.length}
      </p>
      <div className="button-row field-wide">
        <button
          type="button"
          className="button-ghost"
          disabled={busy || targets.offset === 0}
          onClick={() => onFindTargets(Math.max(0, targets.offset - 25))}
        >
          Previous eligible bills
        </button>
        <button
          type="button"
          className="button-ghost"
          disabled={busy || targets.offset + targets.bills.length >= targets.total}
          onClick={() => onFindTargets(targets.offset + 25)}
        >
          Next eligible bills
        </button>
      </div>
    </>
  );
}
