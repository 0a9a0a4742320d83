import { memo, useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import type { Workspace } from '../../data/types';
import { StatusNotice, failure_message, type ActionNotice } from '../../ui';
import { check_payment_options_access } from './payment_options_access';
import {
  MOST_DETAILS_CHARACTERS,
  PAYMENT_OPTION_METHODS,
  PAYMENT_OPTIONS_SETTING,
  parse_payment_options,
  payment_options_text,
  read_stored_payment_options,
  takes_payment_link,
  type CustomerPaymentOptions,
  type PaymentOptionMethod,
} from './payment_options';
import './payment_options.css';

export const LOAD_FAILED = 'Could not load payment options. Retry before sharing or changing them.';
export const SAVED_TEXT =
  'Payment options saved on this device. On the website, wait for cloud sync before using another device.';
export const NO_OPTIONS_TEXT =
  'No additional payment instructions saved. The owner can configure them in Company & connections.';
export const COPIED_TEXT = 'Instructions copied. Review them before sharing with your customer.';
export const COPY_BLOCKED_TEXT = 'Copy was blocked. Select and copy the instructions manually.';

export interface PaymentOptionsPanelProps {
  workspace: Pick<Workspace, 'id' | 'name'>;
  editable: boolean;
  /** An invoice number or other reference the customer should quote. */
  reference?: string;
}

type Load = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; saved: CustomerPaymentOptions };

type Notice = ActionNotice | null;

const entry_of = (options: CustomerPaymentOptions, id: PaymentOptionMethod) =>
  options[id] ?? { enabled: false, details: '' };

/**
 * "Customer payment options": the instructions customers see for paying this business, editable
 * on the business page and read-only (to copy) on the invoices page. The text to share is always
 * built from what is saved, never from unsaved edits. Drawn again only when its own props or state
 * change, not with every render of the page around it (the invoices page renders on each save).
 */
export const PaymentOptionsPanel = memo(function PaymentOptionsPanel({
  workspace,
  editable,
  reference,
}: PaymentOptionsPanelProps) {
  const [load, set_load] = useState<Load>({ status: 'loading' });
  const [form, set_form] = useState<CustomerPaymentOptions>({});
  const [saving, set_saving] = useState(false);
  const [notice, set_notice] = useState<Notice>(null);
  const [copy_notice, set_copy_notice] = useState<Notice>(null);
  const latest_load = useRef(0);
  const saving_now = useRef(false);

  const reload = useCallback(() => {
    const load_id = ++latest_load.current;
    set_load({ status: 'loading' });
    set_notice(null);
    get_workspace_setting(workspace.id, PAYMENT_OPTIONS_SETTING)
      .then(read_stored_payment_options)
      .then(
        (saved) => {
          if (load_id !== latest_load.current) return;
          set_form(saved);
          set_load({ status: 'ready', saved });
        },
        () => {
          if (load_id === latest_load.current) set_load({ status: 'failed' });
        },
      );
  }, [workspace.id]);

  useEffect(() => {
    reload();
    return () => {
      latest_load.current += 1;
    };
  }, [reload]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (load.status !== 'ready' || saving_now.current) return;
    saving_now.current = true;
    set_saving(true);
    set_notice(null);
    try {
      const options = parse_payment_options(form);
      await check_payment_options_access(workspace.id);
      await set_workspace_setting(workspace.id, PAYMENT_OPTIONS_SETTING, JSON.stringify(options));
      set_form(options);
      set_load({ status: 'ready', saved: options });
      set_notice({ kind: 'success', text: SAVED_TEXT });
    } catch (error) {
      set_notice({ kind: 'error', text: failure_message(error, 'Could not save payment options.') });
    } finally {
      saving_now.current = false;
      set_saving(false);
    }
  };

  const change = (id: PaymentOptionMethod, patch: Partial<{ enabled: boolean; details: string }>) =>
    set_form((current) => ({ ...current, [id]: { ...entry_of(current, id), ...patch } }));

  const copy = (text: string) => {
    navigator.clipboard.writeText(text).then(
      () => set_copy_notice({ kind: 'success', text: COPIED_TEXT }),
      () => set_copy_notice({ kind: 'error', text: COPY_BLOCKED_TEXT }),
    );
  };

  const shared = load.status === 'ready' ? payment_options_text(load.saved, workspace.name, reference) : '';

  return (
    <section className="panel payment-options-panel stack" aria-label="Customer payment options">
      <h2>Customer payment options</h2>
      <p className="muted">
        Accept cash, checks, bank transfer / ACH, Zelle, Venmo, Cash App, external card payments, or another method
        without an integration. You can also share existing PayPal or Square payment links. These instructions do not
        process, verify, or refund payments.
      </p>
      <p className="muted">
        After checking receipt in your provider or bank account, use the invoice’s Record payment action. Retail
        checkout still supports its existing cash and Stripe flows.
      </p>
      {load.status === 'loading' ? <p className="status-text">Loading payment options…</p> : null}
      {load.status === 'failed' ? (
        <div className="stack">
          <p className="alert" role="alert">
            {LOAD_FAILED}
          </p>
          <button type="button" className="button-ghost" onClick={reload}>
            Retry payment options
          </button>
        </div>
      ) : null}
      {editable && load.status === 'ready' ? (
        <form className="payment-options-form stack" onSubmit={(event) => void save(event)}>
          <p className="alert alert-warning">
            Only enter instructions you intend to share with customers. Never enter passwords, API keys, card details,
            or private account credentials. Verify that each link belongs to your business.
          </p>
          {PAYMENT_OPTION_METHODS.map(({ id, label }) => {
            const entry = entry_of(form, id);
            const link = takes_payment_link(id);
            return (
              <div className="payment-option" key={id}>
                <label className="checkbox-label">
                  <input
                    type="checkbox"
                    checked={entry.enabled}
                    onChange={(event) => change(id, { enabled: event.target.checked })}
                  />
                  {` Accept ${label}`}
                </label>
                {entry.enabled ? (
                  <label className="field">
                    <span>{link ? `${label} payment link` : `${label} instructions`}</span>
                    {link ? (
                      <input
                        type="url"
                        value={entry.details}
                        maxLength={MOST_DETAILS_CHARACTERS}
                        onChange={(event) => change(id, { details: event.target.value })}
                      />
                    ) : (
                      <textarea
                        rows={2}
                        value={entry.details}
                        maxLength={MOST_DETAILS_CHARACTERS}
                        onChange={(event) => change(id, { details: event.target.value })}
                      />
                    )}
                  </label>
                ) : null}
              </div>
            );
          })}
          <div className="button-row">
            <button type="submit" className="button-primary" disabled={saving}>
              {saving ? 'Saving…' : 'Save customer payment options'}
            </button>
          </div>
        </form>
      ) : null}
      <StatusNotice notice={notice} />
      {load.status === 'ready' ? (
        shared === '' ? (
          <p className="muted">{NO_OPTIONS_TEXT}</p>
        ) : (
          <div className="stack">
            <label className="field">
              <span>Customer-facing payment instructions</span>
              <textarea readOnly rows={8} value={shared} onFocus={(event) => event.currentTarget.select()} />
            </label>
            <div className="button-row">
              <button type="button" className="button-ghost" onClick={() => copy(shared)}>
                Copy payment instructions
              </button>
            </div>
            <StatusNotice notice={copy_notice} />
          </div>
        )
      ) : null}
    </section>
  );
});
