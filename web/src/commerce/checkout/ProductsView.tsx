// "Your shared product catalog": the catalogue as a long table with a search, and the ways to
// add products (one at a time, or from a spreadsheet).
import { useMemo, useState } from 'react';
import { VirtualTable, type TableColumn } from '../../ui';
import { available, variant_label, type Product } from './catalogue';
import { price_text } from './shown_money';
import type { Checkout } from './use_checkout';

interface ProductsViewProps {
  checkout: Checkout;
  onAddProduct: () => void;
  onImport: () => void;
  onNavigate: (page: string) => void;
}

export function ProductsView({ checkout, onAddProduct, onImport, onNavigate }: ProductsViewProps) {
  const [query, set_query] = useState('');
  const { products, texts } = checkout.catalogue;
  const currency = checkout.overview?.currency ?? 'USD';
  const manage = Boolean(checkout.overview?.canManage);
  const rows = useMemo(() => {
    const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
    return words.length === 0 ? products : products.filter((_p, i) => words.every((word) => texts[i].includes(word)));
  }, [products, texts, query]);
  const columns: TableColumn<Product>[] = [
    { label: 'Product / variant', render: (product) => variant_label(product) },
    { label: 'SKU / barcode', render: (product) => `${product.sku} · ${product.barcode || 'No barcode'}` },
    { label: 'Available', render: (product) => `${available(product)} ${product.unit || 'each'}` },
    { label: 'Price', render: (product) => price_text(product.price, currency) },
  ];
  return (
    <section className="checkout-card checkout-products">
      <h2>Your shared product catalog</h2>
      <p>
        Each size, color, or part gets its own SKU and barcode. Purchases, stock counts and checkout all use this
        catalog.
      </p>
      <div className="checkout-actions">
        <button type="button" className="button-primary" disabled={!manage || checkout.busy} onClick={onAddProduct}>
          Add product
        </button>
        <button type="button" className="button-ghost" onClick={() => onNavigate('inventory')}>
          Receive or adjust stock
        </button>
        <button type="button" className="button-ghost" disabled={!manage || checkout.busy} onClick={onImport}>
          Import CSV
        </button>
      </div>
      <label className="checkout-search">
        Find a product
        <input value={query} onChange={(event) => set_query(event.target.value)} />
      </label>
      <VirtualTable
        label="Products"
        columns={columns}
        rows={rows}
        rowKey={(product) => product.id}
        filter={query}
        placeholder={
          rows.length === 0 ? 'Add your first product or import your inventory to start selling.' : undefined
        }
      />
    </section>
  );
}
