// The receipt of one sale: its lines and totals, the card payment buttons while it is unpaid,
// printing, returns with their refunds, exchanges and the links between original and
// replacement sales.
import { useEffect, useState } from 'react';
import { variant_label } from './catalogue';
import type { SaleDetail } from './checkout_answers';
import { checked_provider_address, payment_provider_hosts } from './provider_address';
import { ReturnForm } from './ReturnForm';
import { minor_text } from './shown_money';
import type { Checkout } from './use_checkout';

export const PRINT_CLASS = 'commerce-print';

function status_text(status: string): string {
  return status === 'pending' ? 'Awaiting payment — do not hand over goods yet' : status;
}

function return_status_text(status: string): string {
  return status === 'pending' ? 'Refund awaiting processor confirmation' : status;
}

/** Prints with only the receipt card on the page; the class goes when printing ends. */
function print_receipt(): void {
  document.body.classList.add(PRINT_CLASS);
  const done = () => {
    document.body.classList.remove(PRINT_CLASS);
    window.removeEventListener('afterprint', done);
  };
  window.addEventListener('afterprint', done);
  try {
    window.print();
  } catch {
    done();
  }
}

function PaymentLink({ address }: { address: string }) {
  try {
    const checked = checked_provider_address(address, payment_provider_hosts());
    return (
      <a className="button-primary checkout-pay-link" href={checked} target="_blank" rel="noopener noreferrer">
        Open secure payment page
      </a>
    );
  } catch (failure) {
    return <p className="checkout-error">{(failure as Error).message}</p>;
  }
}

interface ReceiptCardProps {
  checkout: Checkout;
  detail: SaleDetail;
  businessName: string;
  onNavigate: (page: string) => void;
}

export function ReceiptCard({ checkout, detail, businessName, onNavigate }: ReceiptCardProps) {
  const { sale, returns, exchanges } = detail;
  const [returning, set_returning] = useState(false);
  const overview = checkout.overview;
  const saved = checkout.saved_return && checkout.saved_return.sale_id === sale.id ? checkout.saved_return : null;
  useEffect(() => {
    if (saved) set_returning(true);
  }, [saved]);
  const settled = sale.status === 'paid' || sale.status === 'refunded';
  const pending_card = sale.status === 'pending' && sale.method === 'card';

  const cancel = () => {
    if (window.confirm('Cancel this unpaid sale? Its payment link will be closed before stock is released.')) {
      void checkout.card_action('cancel', sale.id);
    }
  };

  return (
    <article className="checkout-receipt">
      <header>
        <h3>{businessName}</h3>
        <p>{`${sale.number} · ${sale.customer || 'Walk-in customer'} · ${new Date(sale.created_at).toLocaleString()}`}</p>
        {sale.context.vehicle ? (
          <p>{`Vehicle: ${sale.context.vehicle} · Odometer: ${sale.context.mileage || '—'}`}</p>
        ) : null}
        <p className={`checkout-status status-${sale.status}`}>{status_text(sale.status)}</p>
      </header>
      <ul className="checkout-receipt-lines">
        {sale.lines.map((line) => (
          <li key={line.inventory_id}>
            <span>{`${line.quantity} × ${variant_label(line)}`}</span>
            <span>{minor_text(line.subtotal_minor, sale.currency)}</span>
          </li>
        ))}
      </ul>
      <dl className="checkout-totals">
        <dt>Subtotal</dt>
        <dd>{minor_text(sale.subtotal_minor, sale.currency)}</dd>
        <dt>Tax</dt>
        <dd>{minor_text(sale.tax_minor, sale.currency)}</dd>
        <dt>{`Total · ${sale.method}`}</dt>
        <dd>
          <strong>{minor_text(sale.total_minor, sale.currency)}</strong>
        </dd>
      </dl>
      {sale.context.exchange_sale_id ? (
        <button
          type="button"
          className="button-ghost"
          onClick={() => void checkout.open_receipt(sale.context.exchange_sale_id ?? '')}
        >
          Open original sale for this exchange
        </button>
      ) : null}
      {exchanges.length > 0 ? (
        <ul className="checkout-exchanges">
          {exchanges.map((replacement) => (
            <li key={replacement.id}>
              <button type="button" className="button-ghost" onClick={() => void checkout.open_receipt(replacement.id)}>
                {`Replacement ${replacement.number} · ${replacement.status}`}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {pending_card ? (
        <div className="checkout-actions checkout-no-print">
          {sale.checkout_url ? (
            <PaymentLink address={sale.checkout_url} />
          ) : (
            <button
              type="button"
              disabled={checkout.busy}
              onClick={() => void checkout.card_action('checkout', sale.id)}
            >
              Create / recover payment link
            </button>
          )}
          <button
            type="button"
            className="button-ghost"
            disabled={checkout.busy}
            onClick={() => void checkout.card_action('verify', sale.id)}
          >
            Check payment
          </button>
          <button type="button" className="button-ghost" disabled={checkout.busy} onClick={cancel}>
            Cancel unpaid sale
          </button>
        </div>
      ) : null}
      {returns.length > 0 ? (
        <ul className="checkout-returns">
          {returns.map((entry) => (
            <li key={entry.id}>
              <span>{`Return · ${minor_text(entry.amount_minor, sale.currency)}`}</span>
              <span>{return_status_text(entry.status)}</span>
              {entry.status === 'succeeded' && overview?.canEdit ? (
                <button
                  type="button"
                  className="checkout-no-print"
                  onClick={() => checkout.start_exchange(sale, entry.id)}
                >
                  Exchange · start linked replacement sale
                </button>
              ) : null}
              {entry.status === 'pending' && overview?.canManage ? (
                <button
                  type="button"
                  className="checkout-no-print"
                  disabled={checkout.busy}
                  onClick={() => void checkout.retry_refund(sale.id, entry.id)}
                >
                  Check / retry refund
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      {settled ? (
        <div className="checkout-actions checkout-no-print">
          <button type="button" className="button-ghost" onClick={print_receipt}>
            Print receipt
          </button>
          {sale.status === 'paid' && overview?.canManage ? (
            <button type="button" className="button-ghost" onClick={() => set_returning(true)}>
              Return items
            </button>
          ) : null}
          <button type="button" className="button-ghost" onClick={() => onNavigate('expenses')}>
            Open Books
          </button>
          <button type="button" className="button-ghost" onClick={checkout.new_sale}>
            New sale
          </button>
        </div>
      ) : null}
      {returning ? (
        <div className="checkout-no-print">
          <ReturnForm
            sale={sale}
            returns={returns}
            saved={saved}
            busy={checkout.busy}
            onSubmit={(request) => void checkout.submit_return(request, sale)}
            onClose={() => set_returning(false)}
          />
        </div>
      ) : null}
    </article>
  );
}
