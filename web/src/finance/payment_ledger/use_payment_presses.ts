// A payment dialog's presses on a screen that lists invoices: once the invoice's write answers,
// the dialog closes, the screen shows the invoice as the write stored it and the notice tells
// what it holds now, in one commit. The follow-up (the workflow engine, the collection tasks)
// runs after the next frame, and the notice then counts the tasks it moved. A refused write
// stays in the dialog; when the follow-up fails, the dialog opens again on the same entry with
// why, so that pressing again finishes it without recording it twice, and finishes the notes
// the failed press left.
import { useRef, type RefObject } from 'react';
import type { ModuleRecord, RecordData } from '../../data/types';
import { failure_message } from '../../ui/failure_message';
import { show_at_once } from '../../shell/records/show_at_once';
import type { SaveFollowUps } from '../../shell/records/use_save_follow_ups';
import type { SaveIntent } from '../../workflows/save_intents';
import { PAYMENT_FAILED, REVERSAL_FAILED, type PaymentRetry } from './PaymentModal';
import { payment_notice, reversal_notice } from './payment_view';
import {
  write_invoice_payment,
  write_invoice_reversal,
  type LedgerPress,
  type LedgerWrite,
  type PaymentRequest,
  type ReversalRequest,
} from './record_payment';

/** What a screen shows of a press. */
export interface PaymentPressScreen {
  /** The write's outcome, in the commit that closes the dialog: the invoice as stored and the notice. */
  written: (record: ModuleRecord, notice: string) => void;
  /** The follow-up's fuller notice, in place of `first` while that is still shown. */
  followed: (first: string, notice: string) => void;
  /** A failed follow-up: the notice goes and the dialog opens again on `invoice` as it was read. */
  failed: (invoice: ModuleRecord, retry: PaymentRetry) => void;
}

export interface PaymentPresses {
  /** Records a payment on the invoice as the dialog read it; rejects with the sentence to show. */
  pay: (invoice: ModuleRecord, payment: PaymentRequest) => Promise<void>;
  /** Reverses one of its payments; rejects with the sentence to show. */
  reverse: (invoice: ModuleRecord, payment_id: string, reversal: ReversalRequest) => Promise<void>;
}

/**
 * The presses of a screen's payment dialog. `money` shows an amount in the business's currency;
 * `mounted` turns false once the screen has closed (the follow-up still runs then).
 */
function usePaymentPresses(
  follow_ups: SaveFollowUps,
  mounted: RefObject<boolean>,
  money: (amount: number) => string,
  screen: PaymentPressScreen,
): PaymentPresses {
  const now = useRef({ money, screen });
  now.current = { money, screen };
  // The notes a failed press left, by the operation id of its form, for the form's next press.
  const unfinished = useRef(new Map<string, readonly SaveIntent[]>());

  const presses = useRef<PaymentPresses | null>(null);
  presses.current ??= (() => {
    const with_notes = <T extends LedgerPress>(press: T): T => {
      const left = unfinished.current.get(press.operationId ?? '');
      return left ? { ...press, unfinished: left } : press;
    };

    const show = (
      invoice: ModuleRecord,
      press: LedgerPress,
      written: LedgerWrite,
      notice: (data: RecordData, tasks: number, money: (amount: number) => string) => string,
      failed: string,
      retry: (error: string) => PaymentRetry,
    ) => {
      const first = notice(written.data, 0, now.current.money);
      if (mounted.current) show_at_once(() => now.current.screen.written(written.record, first));
      const operation_id = press.operationId ?? '';
      follow_ups.start(
        invoice.id,
        async () => {
          let tasks;
          try {
            tasks = await written.follow_up();
          } catch (error) {
            if (operation_id) unfinished.current.set(operation_id, written.unfinished());
            throw error;
          }
          unfinished.current.delete(operation_id);
          if (tasks === 0 || !mounted.current) return;
          now.current.screen.followed(first, notice(written.data, tasks, now.current.money));
        },
        (error) => now.current.screen.failed(invoice, retry(failure_message(error, failed))),
      );
    };

    return {
      async pay(invoice, payment) {
        const written = await write_invoice_payment(invoice.workspace_id, invoice, with_notes(payment));
        show(invoice, payment, written, payment_notice, PAYMENT_FAILED, (error) => ({
          kind: 'payment',
          payment,
          error,
        }));
      },
      async reverse(invoice, payment_id, reversal) {
        const written = await write_invoice_reversal(invoice.workspace_id, invoice, payment_id, with_notes(reversal));
        show(invoice, reversal, written, reversal_notice, REVERSAL_FAILED, (error) => ({
          kind: 'reversal',
          payment_id,
          reversal,
          error,
        }));
      },
    };
  })();
  return presses.current;
}

export const use_payment_presses = usePaymentPresses;
