import type { CurrencyCode } from '../../money/currency';
import { format_money } from '../../money/money_format';
import type { InvoicePaymentState } from './payment_state';

/** An invoice's three payment figures: its total, what was recorded paid and the balance due. */
export function PaymentFigures({
  state,
  currency,
  className,
}: {
  state: Pick<InvoicePaymentState, 'total' | 'paid' | 'balance'>;
  currency: CurrencyCode;
  className: string;
}) {
  const money = (amount: number) => format_money(amount, currency);
  return (
    <dl className={className}>
      <div>
        <dt>Total</dt>
        <dd>{money(state.total)}</dd>
      </div>
      <div>
        <dt>Recorded paid</dt>
        <dd>{money(state.paid)}</dd>
      </div>
      <div>
        <dt>Balance due</dt>
        <dd>{money(state.balance)}</dd>
      </div>
    </dl>
  );
}
