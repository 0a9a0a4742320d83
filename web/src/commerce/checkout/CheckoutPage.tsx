// "Sales & checkout": the shop's counter in web mode. The desktop program shows one sentence
// instead, since sales, stock and money live on the hosted backend.
import { lazy, Suspense, useId, useState } from 'react';
import type { Workspace } from '../../data/types';
import { PageHeader } from '../../ui';
import type { ImportKind } from '../../import/engine/field_specs';
import type { CheckoutView } from './cart_draft';
import { import_key } from './cart_draft';
import type { CheckoutServices } from './checkout_services';
import { ProductModal } from './ProductModal';
import { ProductsView } from './ProductsView';
import { SalesView } from './SalesView';
import { SellView } from './SellView';
import { SetupView } from './SetupView';
import { use_checkout } from './use_checkout';
import './checkout.css';

// The import wizard brings the spreadsheet reader with it: loaded when first opened.
const ImportWizard = lazy(() => import('../../import/wizard/ImportWizard').then((m) => ({ default: m.ImportWizard })));

const TABS: readonly [CheckoutView, string][] = [
  ['sell', 'New sale'],
  ['products', 'Products'],
  ['history', 'Sales & returns'],
  ['setup', 'Setup checklist'],
];

export interface CheckoutPageProps {
  workspace: Workspace;
  services: CheckoutServices;
  /** Service tools are on: a sale may bill a customer's job. */
  serviceTools: boolean;
  /** The view the page opens on (the Products page opens the catalogue). */
  initialView?: CheckoutView;
  onNavigate: (page: string) => void;
}

export function CheckoutPage({ workspace, services, serviceTools, initialView, onNavigate }: CheckoutPageProps) {
  const checkout = use_checkout({ workspace_id: workspace.id, services, initial_view: initialView });
  const [adding, set_adding] = useState(false);
  const [importing, set_importing] = useState<ImportKind | null>(null);
  const id = useId();
  const { phase, overview, view } = checkout;

  const header = (
    <PageHeader
      eyebrow="CUSTOMERS · PRODUCTS · PAYMENTS"
      title="Sales & checkout"
      subtitle="Scan it. Sell it. Keep every purchase connected."
    />
  );
  if (phase.kind === 'blocked') {
    return (
      <section className="page checkout-page">
        {header}
        <p className="checkout-card">{phase.message}</p>
      </section>
    );
  }
  if (phase.kind !== 'ready' || !overview) {
    return (
      <section className="page checkout-page">
        {header}
        <p className="checkout-card">
          {phase.kind === 'failed'
            ? 'Checkout could not load. Your existing records are unchanged.'
            : 'Loading your products and sales…'}
        </p>
      </section>
    );
  }

  return (
    <section
      className="page checkout-page commerce-page"
      aria-busy={checkout.busy}
      data-cloud-refresh-protected={checkout.cash_confirm ? 'true' : undefined}
    >
      {header}
      <div className="checkout-toolbar">
        <button type="button" className="button-ghost" disabled={checkout.busy} onClick={() => void checkout.refresh()}>
          Refresh
        </button>
        <button type="button" className="button-ghost" onClick={() => onNavigate('switch-center')}>
          Switch Center · bring your records
        </button>
      </div>
      <div className="checkout-tabs" role="tablist" aria-label="Checkout views">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            id={`${id}-${key}`}
            aria-selected={view === key}
            aria-controls={`${id}-panel`}
            className={view === key ? 'button-primary' : 'button-ghost'}
            onClick={() => checkout.set_view(key, checkout.receipt?.sale.id ?? '')}
          >
            {label}
          </button>
        ))}
      </div>
      {!overview.canEdit ? (
        <p className="checkout-note">You have view access. Ask a company owner for permission to record sales.</p>
      ) : null}
      {checkout.error ? (
        <p className="checkout-error" role="alert">
          {checkout.error}
        </p>
      ) : null}
      {checkout.notice ? (
        <p className="checkout-notice" role="status">
          {checkout.notice}
        </p>
      ) : null}
      <div role="tabpanel" id={`${id}-panel`} aria-labelledby={`${id}-${view}`}>
        {view === 'sell' ? <SellView checkout={checkout} serviceTools={serviceTools} onNavigate={onNavigate} /> : null}
        {view === 'products' ? (
          <ProductsView
            checkout={checkout}
            onAddProduct={() => {
              checkout.set_error('');
              set_adding(true);
            }}
            onImport={() => set_importing('products')}
            onNavigate={onNavigate}
          />
        ) : null}
        {view === 'history' ? (
          <SalesView checkout={checkout} businessName={workspace.name} onNavigate={onNavigate} />
        ) : null}
        {view === 'setup' ? (
          <SetupView
            checkout={checkout}
            onImportCustomers={() =>
              void checkout.prepare_import('customers').then((ready) => ready && set_importing('customers'))
            }
          />
        ) : null}
      </div>
      {adding ? (
        <ProductModal
          currency={overview.currency}
          busy={checkout.busy}
          error={checkout.error}
          onSave={checkout.save_product}
          onClose={() => set_adding(false)}
        />
      ) : null}
      {importing ? (
        <Suspense fallback={null}>
          <ImportWizard
            kind={importing}
            busy={checkout.busy}
            sessionKey={import_key(checkout.key, importing)}
            existing={checkout.import_existing(importing)}
            onReview={() => checkout.import_review(importing)}
            onImport={(batch, rows) => checkout.import_batch(importing, batch, rows)}
            onRecovery={checkout.import_recovery}
            onRecoveryAuthorise={checkout.authorise_import_recovery}
            onClose={() => {
              set_importing(null);
              void checkout.load_overview().catch(() => undefined);
            }}
          />
        </Suspense>
      ) : null}
    </section>
  );
}
