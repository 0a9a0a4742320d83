// @vitest-environment jsdom
// The counter page with a catalogue of 5,000 products, in jsdom against the stand-in shop of the
// page tests: time from a scanned code to its line in the cart, beside the same with 50
// products, and the one-time index of the catalogue's codes. Figures are printed, never asserted.
import { createElement } from 'react';
import { bench, describe, vi } from 'vitest';
import { cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { CheckoutPage } from '../src/commerce/checkout/CheckoutPage';
import { build_code_index, product_from_record } from '../src/commerce/checkout/catalogue';
import { fake_shop } from '../src/commerce/checkout/test_support/fake_shop';
import { bench_options, record_sample, record_time } from './timing';

const LARGE = 5_000;
const SMALL = 50;
const SCANS = 20;
const SCAN = `counter page: a scanned code until its line shows in the cart`;
const INDEX = `counter page: index the codes of ${LARGE.toLocaleString('en-US')} products`;

function catalogue(count: number): Record<string, Record<string, string>> {
  const products: Record<string, Record<string, string>> = {};
  for (let i = 0; i < count; i += 1) {
    products[`p${i}`] = {
      item: `Shirt ${i}`,
      size: ['S', 'M', 'L'][i % 3],
      color: ['Red', 'Blue'][i % 2],
      sku: `SKU-${i}`,
      barcode: String(100000 + i),
      price: `${(i % 90) + 9}.99`,
      on_hand: '1000',
      unit: 'each',
    };
  }
  return products;
}

async function scan_run(count: number, side: string): Promise<void> {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', 'https://api.ostrabel.test');
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', 'bench');
  localStorage.clear();
  sessionStorage.clear();
  const shop = fake_shop(catalogue(count));
  const workspace = { id: 'ws_1', name: 'Bench Shop', industry: 'Retail Store', created_at: '' };
  const { container, findByLabelText } = render(
    createElement(CheckoutPage, {
      workspace,
      services: shop.services,
      serviceTools: false,
      onNavigate: () => undefined,
    }),
  );
  const field = (await findByLabelText('Scan barcode or enter SKU')) as HTMLInputElement;
  const form = field.closest('form') as HTMLFormElement;
  for (let n = 0; n < SCANS; n += 1) {
    const i = (n * 2477) % count;
    const start = performance.now();
    fireEvent.change(field, { target: { value: String(100000 + i) } });
    fireEvent.submit(form);
    await waitFor(
      () => {
        if (container.querySelectorAll('.checkout-lines li').length !== n + 1) throw new Error('not in the cart yet');
      },
      { timeout: 60_000, interval: 1 },
    );
    record_sample(SCAN, side, performance.now() - start);
  }
  cleanup();
  vi.unstubAllEnvs();
}

describe(`counter sales with ${LARGE.toLocaleString('en-US')} products`, () => {
  bench(
    'scan to cart',
    async () => {
      await scan_run(SMALL, `${SMALL} products`);
      await scan_run(LARGE, `${LARGE.toLocaleString('en-US')} products`);
    },
    bench_options(3, SCAN),
  );

  bench(
    'index the catalogue codes',
    () => {
      const shop = fake_shop(catalogue(LARGE));
      const records = [...shop.products].map(([id, data]) => ({
        id,
        workspace_id: 'ws_1',
        module_id: 'inventory',
        data_json: JSON.stringify(data),
        created_at: '',
        updated_at: '',
      }));
      record_time(INDEX, 'index', () => build_code_index(records.map(product_from_record)));
    },
    bench_options(5, INDEX),
  );
});
