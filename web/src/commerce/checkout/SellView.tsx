// "New sale": products into the cart by scan or search, the customer and the sale's context,
// the totals and the two ways to take payment, with the cash confirmation and the recovery of
// a cart whose payment was started.
import { useMemo, useRef, useState, type FormEvent } from 'react';
import { parse_record_data } from '../../data/catalogue/record_data';
import { ChoicePicker } from '../../ui/ChoicePicker';
import { available, counts_whole_items, search_products, variant_label, type Product } from './catalogue';
import { bps_percent_text } from './checkout_money';
import { CUSTOMER_CHOOSER_TEXTS } from './customer_choices';
import { minor_text, price_text } from './shown_money';
import type { Checkout } from './use_checkout';

interface SellViewProps {
  checkout: Checkout;
  serviceTools: boolean;
  onNavigate: (page: string) => void;
}

function ScanAndSearch({ checkout }: { checkout: Checkout }) {
  const [code, set_code] = useState('');
  const [scan_message, set_scan_message] = useState('');
  const [query, set_query] = useState('');
  const scan_field = useRef<HTMLInputElement>(null);
  const { products, texts } = checkout.catalogue;
  const found = useMemo(() => search_products(products, texts, query), [products, texts, query]);
  const currency = checkout.overview?.currency ?? 'USD';

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const message = checkout.scan(code);
    set_scan_message(message);
    if (!message) set_code('');
    scan_field.current?.focus();
  };
  const pick = (product: Product) => {
    checkout.add(product);
    set_scan_message('');
    set_code('');
    scan_field.current?.focus();
  };

  return (
    <section className="checkout-card">
      <h2>1. Add products</h2>
      <form className="checkout-scan" onSubmit={submit}>
        <label>
          Scan barcode or enter SKU
          <input
            ref={scan_field}
            value={code}
            placeholder="Scan with a USB or Bluetooth scanner"
            onChange={(event) => set_code(event.target.value)}
          />
        </label>
        <button type="submit" className="button-ghost" disabled={!checkout.editable}>
          Add
        </button>
      </form>
      {scan_message ? (
        <p className="checkout-error" role="alert">
          {scan_message}
        </p>
      ) : null}
      {products.length === 0 ? (
        <div className="checkout-empty">
          <p>Add your first product or import your inventory to start selling.</p>
          <button type="button" className="button-ghost" onClick={() => checkout.set_view('products')}>
            Add products
          </button>
        </div>
      ) : (
        <>
          <label className="checkout-search">
            Or search products
            <input
              value={query}
              placeholder="Name, size, color, part number…"
              onChange={(event) => set_query(event.target.value)}
            />
          </label>
          <div className="checkout-results">
            {found.matches.map((product) => {
              const left = available(product);
              return (
                <button
                  key={product.id}
                  type="button"
                  className="checkout-product"
                  disabled={left <= 0 || !checkout.editable}
                  onClick={() => pick(product)}
                >
                  <strong>{variant_label(product)}</strong>
                  <span>{`${product.sku} · ${left} ${product.unit || 'each'} available`}</span>
                  <span>{price_text(product.price, currency)}</span>
                </button>
              );
            })}
          </div>
          {found.more ? (
            <p className="checkout-note">Showing 60 matches. Refine your search to find another product.</p>
          ) : null}
        </>
      )}
    </section>
  );
}

function CustomerHistory({ checkout }: { checkout: Checkout }) {
  const customer_id = checkout.cart.customer_id;
  const sales = (checkout.overview?.sales ?? [])
    .filter((sale) => sale.customer_id === customer_id && (sale.status === 'paid' || sale.status === 'refunded'))
    .slice(0, 5);
  if (!customer_id || sales.length === 0) return null;
  return (
    <div className="checkout-history">
      <h3>{`Previously purchased · ${sales.length} recent sales`}</h3>
      <ul>
        {sales.map((sale) => (
          <li key={sale.id}>
            <span>{`${new Date(sale.created_at).toLocaleDateString()} · ${sale.number}`}</span>
            <span>{sale.lines.map((line) => `${line.quantity} × ${variant_label(line)}`).join(', ')}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function JobLink({ checkout }: { checkout: Checkout }) {
  const { cart, overview } = checkout;
  const jobs = (overview?.jobs ?? []).filter(
    (job) => parse_record_data(job.data_json).customer_id === cart.customer_id,
  );
  const billed = new Map((overview?.job_billing ?? []).map((row) => [row.job_id, row.path]));
  return (
    <label className="checkout-field">
      Link to job <small>optional</small>
      <select
        value={cart.context.job_id ?? ''}
        disabled={!checkout.editable}
        onChange={(event) => checkout.set_context({ job_id: event.target.value || undefined })}
      >
        <option value="">No job — counter sale</option>
        {jobs.map((job) => {
          const data = parse_record_data(job.data_json);
          const path = billed.get(job.id);
          const label = data.number || data.service || job.id;
          return (
            <option key={job.id} value={job.id} disabled={Boolean(path) && job.id !== cart.context.job_id}>
              {path ? `${label} · uses ${path}` : label}
            </option>
          );
        })}
      </select>
      <small>
        Choosing a job bills it through this checkout receipt. Jobs with a work order or invoice use invoice billing. An
        unpaid cancelled checkout releases the job; paid or refunded receipts keep their history.
      </small>
    </label>
  );
}

function CartLines({ checkout }: { checkout: Checkout }) {
  const { cart, catalogue, figures } = checkout;
  const currency = checkout.overview?.currency ?? 'USD';
  if (cart.lines.length === 0) return <p className="checkout-note">Your cart is empty. Scan or choose a product.</p>;
  return (
    <ul className="checkout-lines">
      {cart.lines.map((line, index) => {
        const product = catalogue.by_id.get(line.inventory_id);
        const whole = counts_whole_items(product?.unit ?? '');
        const subtotal = figures.totals?.lines[index]?.subtotal_minor;
        return (
          <li key={line.inventory_id}>
            <span>{product ? variant_label(product) : 'Missing product'}</span>
            <input
              type="number"
              aria-label={`Quantity of ${product ? variant_label(product) : 'Missing product'}`}
              min={whole ? 1 : 0.001}
              step={whole ? 1 : 0.001}
              value={line.quantity}
              disabled={!checkout.editable}
              onChange={(event) => checkout.set_quantity(line.inventory_id, Number(event.target.value))}
            />
            <span>{subtotal === undefined ? '—' : minor_text(subtotal, currency)}</span>
            <button
              type="button"
              aria-label="Remove"
              disabled={!checkout.editable}
              onClick={() => checkout.remove(line.inventory_id)}
            >
              ×
            </button>
          </li>
        );
      })}
    </ul>
  );
}

function CashConfirmation({ checkout }: { checkout: Checkout }) {
  const { cart, catalogue, figures } = checkout;
  const currency = checkout.overview?.currency ?? 'USD';
  const total = minor_text(figures.totals?.total_minor ?? 0, currency);
  return (
    <div className="checkout-confirm" role="group" aria-label="Confirm cash received">
      <h3>Confirm cash received</h3>
      <p>
        <strong>{checkout.customer_name}</strong> · {total}
      </p>
      <ul>
        {cart.lines.map((line) => {
          const product = catalogue.by_id.get(line.inventory_id);
          return (
            <li
              key={line.inventory_id}
            >{`${line.quantity} × ${product ? variant_label(product) : 'Missing product'}`}</li>
          );
        })}
      </ul>
      <p>Confirm only after receiving the cash. This saves the receipt and deducts stock.</p>
      <div className="checkout-actions">
        <button type="button" className="button-ghost" onClick={() => checkout.set_cash_confirm(false)}>
          Back to cart
        </button>
        <button
          type="button"
          className="button-primary"
          disabled={checkout.busy}
          onClick={() => void checkout.take_payment('cash')}
        >
          {`Confirm cash received · ${total}`}
        </button>
      </div>
    </div>
  );
}

function Payment({ checkout }: { checkout: Checkout }) {
  const { overview, figures, status, cart } = checkout;
  const currency = overview?.currency ?? 'USD';
  if (!overview) return null;
  const can_pay = overview.canEdit && !checkout.busy && cart.lines.length > 0;
  return (
    <>
      {figures.error ? (
        <p className="checkout-error">{figures.error}</p>
      ) : (
        <dl className="checkout-totals">
          <dt>Subtotal</dt>
          <dd>{minor_text(figures.totals?.subtotal_minor ?? 0, currency)}</dd>
          <dt>{`Tax (${bps_percent_text(overview.settings.tax_bps)}%)`}</dt>
          <dd>{minor_text(figures.totals?.tax_minor ?? 0, currency)}</dd>
          <dt>Total</dt>
          <dd>
            <strong>{minor_text(figures.totals?.total_minor ?? 0, currency)}</strong>
          </dd>
        </dl>
      )}
      {!overview.settings.tax_confirmed ? (
        <button type="button" className="button-ghost" onClick={() => checkout.set_view('setup')}>
          Confirm your checkout settings before the first sale →
        </button>
      ) : null}
      {checkout.cash_confirm ? (
        <CashConfirmation checkout={checkout} />
      ) : (
        <div className="checkout-actions">
          <button
            type="button"
            className="button-primary"
            disabled={!can_pay || Boolean(cart.submitted)}
            onClick={() => {
              checkout.set_error('');
              checkout.set_cash_confirm(true);
            }}
          >
            Record cash received
          </button>
          <button
            type="button"
            disabled={!can_pay || Boolean(cart.submitted)}
            onClick={() => void checkout.take_payment('card')}
          >
            {status?.testMode ? 'Create test payment link' : 'Pay by card'}
          </button>
        </div>
      )}
      <p className="checkout-note">{status ? status.message : 'Checking card connection…'}</p>
    </>
  );
}

export function SellView({ checkout, serviceTools, onNavigate }: SellViewProps) {
  const { cart, overview } = checkout;
  if (!overview) return null;
  const exchange = Boolean(cart.context.exchange_sale_id);
  return (
    <div className="checkout-sell">
      <ScanAndSearch checkout={checkout} />
      <section className="checkout-card">
        <h2>2. Review &amp; take payment</h2>
        <p className="checkout-draft">
          {checkout.draft_saved ? 'Draft saved on this device' : 'Draft is not saved yet'}
        </p>
        {cart.submitted ? (
          <div className="checkout-recovery" role="alert">
            <p>A checkout request was started. Recover it before changing the cart.</p>
            <button
              type="button"
              disabled={checkout.busy}
              onClick={() => void checkout.take_payment(cart.submitted?.method ?? 'cash')}
            >
              Retry saved checkout
            </button>
            <button
              type="button"
              className="button-ghost"
              disabled={checkout.busy}
              onClick={() => void checkout.recover_draft()}
            >
              Recover or edit draft
            </button>
          </div>
        ) : null}
        {exchange ? (
          <p className="checkout-exchange">
            Replacement sale linked to the original return.{' '}
            <button
              type="button"
              className="button-ghost"
              disabled={!checkout.editable}
              onClick={checkout.remove_exchange_link}
            >
              Remove exchange link
            </button>
          </p>
        ) : null}
        <div className="checkout-customer">
          <div className="checkout-field">
            <label htmlFor="checkout-customer">
              Customer <small>optional</small>
            </label>
            <ChoicePicker
              id="checkout-customer"
              search={checkout.find_customers}
              value={cart.customer_id}
              valueLabel={checkout.customer_name}
              disabled={!checkout.editable || exchange}
              onChoose={checkout.choose_customer}
              texts={CUSTOMER_CHOOSER_TEXTS}
            />
          </div>
          <button type="button" className="button-ghost" onClick={() => onNavigate('contacts')}>
            Add a customer
          </button>
        </div>
        <CustomerHistory checkout={checkout} />
        {overview.settings.mode === 'oil-shop' ? (
          <div className="checkout-vehicle">
            <label className="checkout-field">
              Vehicle / plate / VIN
              <input
                value={cart.context.vehicle ?? ''}
                disabled={!checkout.editable}
                onChange={(event) => checkout.set_context({ vehicle: event.target.value })}
              />
            </label>
            <label className="checkout-field">
              Odometer reading
              <input
                value={cart.context.mileage ?? ''}
                disabled={!checkout.editable}
                onChange={(event) => checkout.set_context({ mileage: event.target.value })}
              />
            </label>
          </div>
        ) : null}
        {serviceTools && cart.customer_id ? <JobLink checkout={checkout} /> : null}
        <CartLines checkout={checkout} />
        <Payment checkout={checkout} />
      </section>
    </div>
  );
}
