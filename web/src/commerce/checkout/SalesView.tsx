// "Sales & returns": recent or found sales, filtered by the search text, beside the open receipt.
import { useMemo, useState } from 'react';
import { variant_label } from './catalogue';
import type { Sale } from './checkout_answers';
import { ReceiptCard } from './ReceiptCard';
import { minor_text } from './shown_money';
import type { Checkout } from './use_checkout';

/** Whether the sale's number, customer, vehicle or a line's label or codes hold the text. */
export function sale_matches(sale: Sale, text: string): boolean {
  const wanted = text.trim().toLowerCase();
  if (!wanted) return true;
  const fields = [sale.number, sale.customer, sale.context.vehicle ?? ''];
  for (const line of sale.lines) fields.push(variant_label(line), line.sku, line.barcode);
  return fields.some((field) => field.toLowerCase().includes(wanted));
}

interface SalesViewProps {
  checkout: Checkout;
  businessName: string;
  onNavigate: (page: string) => void;
}

export function SalesView({ checkout, businessName, onNavigate }: SalesViewProps) {
  const [query, set_query] = useState('');
  const found = checkout.found_sales;
  const recent = checkout.overview?.sales;
  const sales = useMemo(
    () => (found ?? recent ?? []).filter((sale) => sale_matches(sale, query)),
    [found, recent, query],
  );
  const detail = checkout.receipt;
  return (
    <div className="checkout-sales">
      <section className="checkout-card">
        <h2>Recent sales</h2>
        <form
          className="checkout-scan"
          onSubmit={(event) => {
            event.preventDefault();
            void checkout.find_sales(query);
          }}
        >
          <label>
            Search sales
            <input
              value={query}
              placeholder="Customer, receipt, product, or vehicle"
              onChange={(event) => set_query(event.target.value)}
            />
          </label>
          <button type="submit" className="button-ghost" disabled={checkout.busy}>
            Search all sales
          </button>
        </form>
        <p className="checkout-note">Up to 100 matches. Search a receipt or customer to find older purchases.</p>
        {sales.length === 0 ? (
          <p className="checkout-note">Your completed and pending sales will appear here.</p>
        ) : (
          <ul className="checkout-sale-list">
            {sales.map((sale) => (
              <li key={sale.id}>
                <button
                  type="button"
                  aria-current={detail?.sale.id === sale.id}
                  onClick={() => void checkout.open_receipt(sale.id)}
                >
                  <span>
                    <strong>{sale.number}</strong> {sale.customer || 'Walk-in customer'} ·{' '}
                    {new Date(sale.created_at).toLocaleDateString()}
                  </span>
                  <span>
                    {minor_text(sale.total_minor, sale.currency)} ·{' '}
                    {sale.status === 'pending' ? 'Awaiting payment' : sale.status}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="checkout-card checkout-receipt-card">
        {detail ? (
          <ReceiptCard
            key={`${detail.sale.id}:${detail.returns.length}`}
            checkout={checkout}
            detail={detail}
            businessName={businessName}
            onNavigate={onNavigate}
          />
        ) : (
          <p className="checkout-note">Select a sale to see its receipt, check payment, or process a return.</p>
        )}
      </section>
    </div>
  );
}
