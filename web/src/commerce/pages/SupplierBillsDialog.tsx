// Supplier bills and the payments, credit notes, refunds and credit applications recorded against
// them, in shared mode: a page of bills with totals per currency, the open bill, and the form of
// one action whose request waits in the saved-request outbox until the server confirms it.
// Nothing here moves money or stock.
import { useState } from 'react';
import { call_supplier_bill_command } from '../../account/cloud/hosted_commands';
import { local_date_text, parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord } from '../../data/types';
import { format_minor_money } from '../../money/money_format';
import { InputField, Modal, SelectField, failure_message } from '../../ui';
import {
  BILL_FILTERS,
  bill_list_lines,
  paging_text,
  saved_bill_request_title,
  type ShownBill,
} from '../supplier_bill_texts';
import {
  bill_outcome_message,
  build_supplier_bill_request,
  confirm_bill_answer,
  parse_saved_bill_request,
  supplier_bill_key,
  BILL_NOT_CONFIRMED,
  type BillAction,
  type SupplierBillRequest,
} from '../supplier_bills';
import { SupplierBillDetail, type BillDetail, type BillEntry } from './SupplierBillDetail';
import { SupplierBillForm, type BillFormEntries, type CreditTargets } from './SupplierBillForm';
import { supplier_bills_user } from '../../account/cloud/supplier_bills_user';
import { use_outbox_dialog } from './use_outbox_dialog';
import './stock_pages.css';

const CHANGED_IN_TAB = 'A different tab changed the pending request. Close and reopen supplier bills.';
const NOT_CONFIRMED = 'Could not confirm this request. Keep it saved and retry.';
const PAGE = 25;

interface BillList {
  bills: ShownBill[];
  total: number;
  totals: { currency: string; outstanding_minor: number; overdue_minor: number; supplier_owed_minor: number }[];
  today: string;
  canManage: boolean;
}

interface OrderState {
  order: ModuleRecord;
  currency: string;
  canManage: boolean;
}

function blank_entries(today: string): BillFormEntries {
  return {
    action: '',
    supplier_id: '',
    invoice_number: '',
    invoice_date: today,
    due_date: today,
    notes: '',
    amount: '',
    date: today,
    method: 'bank',
    reference: '',
    reason: '',
    confirmed: false,
    entry_id: '',
    transfer: null,
    target_id: '',
    target_search: '',
  };
}

export interface SupplierBillsDialogProps {
  workspaceId: string;
  /** The purchase order whose bills are shown, or "" for the bills of every order. */
  orderId: string;
  vendors: readonly ModuleRecord[];
  onClose: () => void;
}

export function SupplierBillsDialog({ workspaceId, orderId, vendors, onClose }: SupplierBillsDialogProps) {
  const [today] = useState(() => local_date_text());
  const [list, set_list] = useState<BillList | null>(null);
  const [filter, set_filter] = useState('open');
  const [search, set_search] = useState('');
  const [offset, set_offset] = useState(0);
  const [order, set_order] = useState<OrderState | null>(null);
  const [detail, set_detail] = useState<BillDetail | null>(null);
  const [entries, set_entries] = useState<BillFormEntries>(() => blank_entries(today));
  const [targets, set_targets] = useState<CreditTargets | null>(null);

  const command = (action: string, payload: Record<string, unknown>, user: string) =>
    call_supplier_bill_command(workspaceId, action, payload, user);

  const read_list = async (user: string, next: { filter: string; search: string; offset: number }) => {
    const answer = await command('list', { ...next, purchase_order_id: orderId }, user);
    set_list(answer as unknown as BillList);
    set_offset(next.offset);
  };

  const read_order = async (user: string) => {
    set_order((await command('order', { purchase_order_id: orderId }, user)) as unknown as OrderState);
  };

  const outbox = use_outbox_dialog<SupplierBillRequest>(
    {
      user: supplier_bills_user,
      key: (user) => supplier_bill_key(user, workspaceId),
      changed_message: CHANGED_IN_TAB,
      parse_saved: parse_saved_bill_request,
      load: async (user) => {
        await Promise.all([
          read_list(user, { filter: 'open', search: '', offset: 0 }),
          orderId ? read_order(user) : Promise.resolve(),
        ]);
      },
      fallback: NOT_CONFIRMED,
    },
    [workspaceId, orderId],
  );
  const { saved, busy, blocked, user_id } = outbox;
  const writable = !busy && !blocked && saved === null && (list?.canManage === true || detail?.canManage === true);
  const change = (patch: Partial<BillFormEntries>) => set_entries((current) => ({ ...current, ...patch }));
  const close_form = () => {
    set_entries((current) => ({
      ...blank_entries(today),
      invoice_date: current.invoice_date,
      due_date: current.due_date,
      date: current.date,
      method: current.method,
    }));
    set_targets(null);
  };

  /** One loading action at a time; a failure shows its message and clears the list. */
  const load = (task: () => Promise<void>) =>
    void outbox.run(async () => {
      try {
        await task();
      } catch (failure) {
        set_list(null);
        throw failure;
      }
    });

  const reload = (next: { filter?: string; offset?: number }) =>
    load(() => read_list(user_id, { filter: next.filter ?? filter, search, offset: next.offset ?? 0 }));

  const open_bill = (bill_id: string) =>
    load(async () => {
      const answer = await command('read', { bill_id }, user_id);
      set_detail(answer as unknown as BillDetail);
      close_form();
    });

  const open_form = (action: BillAction, entry?: BillEntry) => {
    const fresh = {
      action,
      amount: '',
      reference: '',
      reason: '',
      confirmed: false,
      entry_id: entry?.id ?? '',
      transfer:
        action === 'reverse_transfer' && entry
          ? {
              id: entry.id,
              target_bill_id: entry.target_bill_id ?? '',
              target_version: entry.target_version ?? 0,
              source_invoice: entry.source_invoice,
              target_invoice: entry.target_invoice,
            }
          : null,
      target_id: '',
      ...(action === 'record_refund' || action === 'transfer_credit' ? { date: local_date_text() } : {}),
    };
    if (action !== 'transfer_credit') {
      set_targets(null);
      change(fresh);
      return;
    }
    load(async () => {
      await find_targets(0, '');
      change({ ...fresh, target_search: '' });
    });
  };

  const find_targets = async (from: number, text: string) => {
    if (!detail) return;
    const answer = await command('credit_targets', { bill_id: detail.bill.id, offset: from, search: text }, user_id);
    const page = answer as unknown as { bills: ShownBill[]; total: number };
    set_targets({ bills: page.bills, total: page.total, offset: from });
    change({ target_id: '' });
  };

  const add_bill = () =>
    load(async () => {
      await read_order(user_id);
      set_detail(null);
      close_form();
      change({ action: 'create', supplier_id: '', invoice_number: '', amount: '', notes: '' });
    });

  const send = (checking: boolean) => {
    if (busy || blocked) return;
    let request: SupplierBillRequest;
    try {
      request =
        saved ??
        build_supplier_bill_request({
          ...entries,
          order: order ? { order: order.order, currency: order.currency } : null,
          bill: detail?.bill ?? null,
          target: targets?.bills.find((bill) => bill.id === entries.target_id) ?? null,
        });
    } catch (failure) {
      outbox.set_status('');
      outbox.set_error(failure_message(failure, NOT_CONFIRMED));
      return;
    }
    void outbox.send({
      request,
      send: (sent) =>
        command(checking ? 'cancel_request' : sent.action, sent as unknown as Record<string, unknown>, user_id),
      confirms: (answer, sent) => {
        confirm_bill_answer(answer, sent);
        return true;
      },
      not_confirmed_message: BILL_NOT_CONFIRMED,
      locked: true,
      confirmed: async (answer) => {
        set_detail(
          answer.bill
            ? ({ canManage: detail?.canManage ?? list?.canManage ?? false, ...answer } as unknown as BillDetail)
            : null,
        );
        close_form();
        outbox.set_status(bill_outcome_message(request, answer));
        try {
          await read_list(user_id, { filter, search, offset: 0 });
        } catch (failure) {
          set_list(null);
          outbox.set_error(
            `The request is confirmed, but the list could not refresh. ${failure_message(failure, NOT_CONFIRMED)}`,
          );
        }
      },
    });
  };

  const order_data = order ? parse_record_data(order.order.data_json) : null;
  const currency = entries.action === 'create' ? (order?.currency ?? '') : (detail?.bill.currency ?? '');
  const reversed_payment =
    entries.action === 'reverse_payment' ? detail?.payments.find((entry) => entry.id === entries.entry_id) : undefined;

  return (
    <Modal
      eyebrow="PURCHASING"
      title="Supplier bills & payments"
      cardClassName="receiving-dialog"
      onClose={onClose}
      locked={busy}
    >
      <p className="muted">
        Track supplier invoices, payments, credit notes, refunds received, and agreed credit applications. Receiving
        deliveries controls stock separately. These records do not send money or sync to QuickBooks.
      </p>
      {orderId && (order_data || !blocked) ? (
        <p>
          Purchase order:{' '}
          {order_data
            ? `${record_text(order_data, 'number') || order?.order.id} · ${record_text(order_data, 'vendor') || 'Choose the supplier from your records'}`
            : 'Loading…'}
        </p>
      ) : null}
      {outbox.error ? (
        <p className="alert" role="alert">
          {outbox.error}
        </p>
      ) : null}
      {outbox.status ? (
        <p className="status-text success" role="status">
          {outbox.status}
        </p>
      ) : null}
      {saved ? (
        <section className="alert alert-warning" aria-label="Saved request awaiting confirmation">
          <strong>Saved request awaiting confirmation</strong>
          <p>{saved_bill_request_title(saved)}</p>
          <p>
            Retry checks the original request. Check/cancel leaves a saved result intact and blocks an unposted request
            from arriving later.
          </p>
          <div className="button-row">
            <button type="button" className="button-primary" disabled={busy || blocked} onClick={() => send(false)}>
              Retry / confirm saved request
            </button>
            <button type="button" className="button-ghost" disabled={busy || blocked} onClick={() => send(true)}>
              Check / cancel pending request
            </button>
          </div>
        </section>
      ) : null}
      {list && !list.canManage ? (
        <p className="alert alert-warning">
          Owners and admins can record bills, credits, and payments. Your access is view-only.
        </p>
      ) : null}
      {list ? (
        <section aria-label="Supplier balances" className="supplier-balances">
          {list.totals.length === 0 ? <p className="muted">No supplier balances recorded.</p> : null}
          {list.totals.map((total) => (
            <div key={total.currency} className="receiving-line">
              <strong>
                {orderId ? 'This order' : 'This location'} · {total.currency}
              </strong>
              <p>{format_minor_money(total.outstanding_minor, total.currency)} outstanding</p>
              <p>{format_minor_money(total.overdue_minor, total.currency)} overdue</p>
              {total.supplier_owed_minor > 0 ? (
                <p>{format_minor_money(total.supplier_owed_minor, total.currency)} owed back by suppliers</p>
              ) : null}
            </div>
          ))}
        </section>
      ) : null}
      <form
        className="record-form-grid"
        role="search"
        onSubmit={(event) => {
          event.preventDefault();
          reload({});
        }}
      >
        <InputField
          label="Search supplier bills"
          placeholder="Invoice, supplier or PO number"
          value={search}
          disabled={blocked}
          onChange={set_search}
        />
        <SelectField
          label="Bill status"
          value={filter}
          disabled={busy || blocked}
          onChange={(value) => {
            set_filter(value);
            reload({ filter: value });
          }}
        >
          {BILL_FILTERS.map(([id, label]) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </SelectField>
        <div className="button-row field-wide">
          <button type="submit" className="button-ghost" disabled={busy || blocked}>
            Search / refresh
          </button>
          {orderId ? (
            <button
              type="button"
              className="button-primary"
              disabled={!writable || !order?.canManage}
              onClick={add_bill}
            >
              + Add supplier bill
            </button>
          ) : (
            <p className="muted">
              To add a bill, open <strong>Supplier bills</strong> beside its purchase order.
            </p>
          )}
        </div>
      </form>
      {list ? (
        <section aria-label="Supplier bills">
          {list.bills.length === 0 ? <p className="muted">No bills match this view.</p> : null}
          <ul className="supplier-records">
            {list.bills.map((bill) => {
              const lines = bill_list_lines(bill, list.today);
              return (
                <li key={bill.id}>
                  <strong>
                    {bill.invoice_number} · {bill.supplier_name ?? ''}
                  </strong>
                  <p className="muted">
                    {bill.order_number ?? ''} · due {bill.due_date}
                  </p>
                  <p>
                    {lines.status} · {lines.due} · {lines.total}
                    {lines.owed ? ` · ${lines.owed}` : ''}
                  </p>
                  <button
                    type="button"
                    className="button-ghost"
                    disabled={busy || saved !== null}
                    onClick={() => open_bill(bill.id)}
                  >
                    Open bill
                  </button>
                </li>
              );
            })}
          </ul>
          <div className="button-row">
            <span className="muted">{paging_text(offset, list.bills.length, list.total)}</span>
            <button
              type="button"
              className="button-ghost"
              disabled={busy || offset === 0}
              onClick={() => reload({ offset: Math.max(0, offset - PAGE) })}
            >
              Previous bills
            </button>
            <button
              type="button"
              className="button-ghost"
              disabled={busy || offset + list.bills.length >= list.total}
              onClick={() => reload({ offset: offset + PAGE })}
            >
              Next bills
            </button>
          </div>
        </section>
      ) : null}
      {detail ? (
        <SupplierBillDetail
          detail={detail}
          today={list?.today ?? today}
          writable={writable}
          busy={busy}
          onAction={open_form}
          onOpenBill={open_bill}
        />
      ) : null}
      {saved === null ? (
        <SupplierBillForm
          entries={entries}
          change={change}
          currency={currency}
          vendors={vendors}
          bill={detail?.bill ?? null}
          reversed_amount_minor={reversed_payment ? reversed_payment.amount_minor : null}
          targets={targets}
          writable={writable}
          busy={busy}
          onSubmit={() => send(false)}
          onCancel={close_form}
          onFindTargets={(from) => load(() => find_targets(from, entries.target_search))}
        />
      ) : null}
    </Modal>
  );
}
