// Printable documents and money display: the PDF writer on an invoice of 5,000 items, and the
// money formatter over 100,000 amounts with its cached formatter beside a new one per amount.
// Figures are printed, never asserted.
import { bench, describe } from 'vitest';
import { format_money, new_money_formatter } from '../src/money/money_format';
import { build_pdf } from '../src/finance/pdf/pdf_writer';
import { long_invoice } from '../src/finance/pdf/test_support/documents';
import { bench_options, print_figures, record_time } from './timing';

const ITEMS = 5_000;
const AMOUNTS = 100_000;
const LOCALE = 'en-US';

const invoice = long_invoice(ITEMS);
let pdf_bytes = 0;

const amounts = Array.from({ length: AMOUNTS }, (_, i) => (i * 7919.37) % 250_000);
const codes = ['USD', 'EUR', 'JPY', 'GBP'] as const;
const medians = new Map<string, number[]>();

function keep(side: string, run: () => void): void {
  const start = performance.now();
  run();
  const ms = performance.now() - start;
  medians.set(side, [...(medians.get(side) ?? []), ms]);
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

describe('printable documents', () => {
  bench(
    `build_pdf of an invoice with ${ITEMS.toLocaleString('en-US')} items`,
    () => {
      record_time('build_pdf, 5,000 items', 'build_pdf', () => {
        pdf_bytes = build_pdf(invoice).length;
      });
    },
    bench_options(10, undefined, async () => {
      print_figures('build_pdf, 5,000 items');
      console.log(`[figures] build_pdf, 5,000 items: ${pdf_bytes.toLocaleString('en-US')} bytes`);
    }),
  );
});

describe(`format_money over ${AMOUNTS.toLocaleString('en-US')} amounts`, () => {
  bench(
    'a new formatter for every amount',
    () => {
      keep('new formatter per amount', () => {
        for (let i = 0; i < AMOUNTS; i += 1)
          new_money_formatter(LOCALE, codes[i % 4], codes[i % 4] === 'JPY' ? 0 : 2).format(amounts[i]);
      });
    },
    bench_options(5),
  );
  bench(
    'the cached formatter',
    () => {
      keep('cached formatter', () => {
        for (let i = 0; i < AMOUNTS; i += 1) format_money(amounts[i], codes[i % 4], { locale: LOCALE });
      });
    },
    bench_options(5, undefined, async () => {
      const fresh = median(medians.get('new formatter per amount') ?? [NaN]);
      const cached = median(medians.get('cached formatter') ?? [NaN]);
      console.log(
        `[figures] format_money, ${AMOUNTS.toLocaleString('en-US')} amounts: median cached ${cached.toFixed(1)} ms, ` +
          `new formatter per amount ${fresh.toFixed(1)} ms, ratio new/cached ${(fresh / cached).toFixed(1)}`,
      );
    }),
  );
});
