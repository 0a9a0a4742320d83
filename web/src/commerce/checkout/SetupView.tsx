// "Set up once. Start selling.": the five steps to a first sale, each marked done or to do.
import type { ReactNode } from 'react';
import { CheckoutSettingsForm } from './CheckoutSettingsForm';
import type { Checkout } from './use_checkout';

interface SetupViewProps {
  checkout: Checkout;
  onImportCustomers: () => void;
}

function Step({ title, done, children }: { title: string; done: boolean; children: ReactNode }) {
  return (
    <li className={`checkout-step${done ? ' done' : ''}`}>
      <span className="checkout-step-mark" aria-hidden="true">
        {done ? '✓' : '○'}
      </span>
      <div>
        <h3>
          {title} <small>{done ? 'Complete' : 'To do'}</small>
        </h3>
        {children}
      </div>
    </li>
  );
}

export function SetupView({ checkout, onImportCustomers }: SetupViewProps) {
  const { overview, status } = checkout;
  if (!overview) return null;
  const products = overview.inventory.length;
  const manage = overview.canManage;
  return (
    <section className="checkout-card checkout-setup">
      <p className="eyebrow">A SHORT PATH TO YOUR FIRST SALE</p>
      <h2>Set up once. Start selling.</h2>
      <p>Use the products and customers you already have. Card approval time depends on your payment provider.</p>
      <ol>
        <Step title="1. Add your products" done={products > 0}>
          <p>{`${products} products in this business. Give every variant its own SKU. Use a measured unit for oil and other fluids.`}</p>
          <button type="button" className="button-ghost" onClick={() => checkout.set_view('products')}>
            Open products
          </button>
        </Step>
        <Step title="2. Confirm how you sell" done={overview.settings.tax_confirmed}>
          <p>Choose your shop layout and confirm the sales-tax rate you use at this location.</p>
          <CheckoutSettingsForm
            key={`${overview.settings.mode}:${overview.settings.tax_bps}:${overview.settings.tax_confirmed}`}
            settings={overview.settings}
            currency={overview.currency}
            canManage={manage}
            busy={checkout.busy}
            onSave={(mode, tax_bps) => void checkout.save_settings(mode, tax_bps)}
            onError={checkout.set_error}
          />
        </Step>
        <Step title="3. Bring your customers · optional" done={overview.customer_count > 0}>
          <p>Import your customer list or add people as they visit. Walk-in sales work without a customer profile.</p>
          <button
            type="button"
            className="button-ghost"
            disabled={!manage || checkout.busy}
            onClick={onImportCustomers}
          >
            Import customers
          </button>
        </Step>
        <Step title="4. Connect card payments · optional for cash" done={Boolean(status?.connected)}>
          <p>{status ? status.message : 'Checking payment setup…'}</p>
          {status?.connected ? (
            <button
              type="button"
              className="button-ghost"
              disabled={checkout.busy}
              onClick={() => void checkout.check_connection()}
            >
              Check connection
            </button>
          ) : (
            <button
              type="button"
              className="button-ghost"
              disabled={!manage || checkout.busy}
              onClick={() => void checkout.connect_stripe()}
            >
              Connect Stripe
            </button>
          )}
          <p className="checkout-note">
            Authorize your business account on Stripe. Ostrabel does not ask you to paste payment keys. This flow uses a
            secure payment page; physical tap/chip terminals need a separate hardware integration.
          </p>
        </Step>
        <Step
          title="5. Complete and check your first sale"
          done={overview.sales.some((sale) => sale.status === 'paid')}
        >
          <p>
            Confirm the receipt, stock change, customer history, and return. Use Stripe test mode for a practice card
            payment.
          </p>
          <button type="button" className="button-ghost" onClick={() => checkout.set_view('sell')}>
            Open checkout
          </button>
        </Step>
      </ol>
      <p className="checkout-note">
        Cash checkout posts a real sale. Exchanges use a linked return followed by a new sale, so both stock movements
        remain visible.
      </p>
    </section>
  );
}
