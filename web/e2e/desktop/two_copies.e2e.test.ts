// Two copies of the desktop program on one data folder, each converting the same accepted quote
// at the same moment, round after round: one draft invoice per quote, with one number. The two
// web engines share no lock, so only the database can keep the second invoice out. Each round
// starts both conversions together: each window notes in the database that it is ready and goes
// on once it reads the other's note.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { seed_business, stored_rows } from './database_file';
import { startDesktop, type Desktop } from './harness';
import { in_page, module_bundle } from './store_in_page';

const WORKSPACE = 'ws_7d3e2c1b-4a5f-4e6d-8c7b-9a0f1e2d3c4b';
// Enough rounds that the race, when it is there, shows in almost every run.
const ROUNDS = 20;
const quote_id = (round: number) => `rec_5c4b3a29-1807-4f6e-8d5c-${String(round).padStart(12, '0')}`;

const ENTRY = resolve(import.meta.dirname, 'quote_conversion_entry.ts');
const NAME = '__ostrabel_conversion';

describe('two copies of the program on one data folder', () => {
  let first: Desktop;
  let second: Desktop;
  let data_dir = '';
  beforeAll(async () => {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-two-copies-'));
    seed_business(data_dir, {
      id: WORKSPACE,
      name: 'Harbor Consulting',
      industry: 'General Business',
      records: Array.from({ length: ROUNDS }, (_, round) => ({
        id: quote_id(round),
        module: 'quotes',
        data: { number: `Q-${round + 1}`, customer: 'Ada Lovelace', status: 'Accepted', total: '480.00' },
      })),
    });
    first = await startDesktop({ dataDir: data_dir });
    second = await startDesktop({ dataDir: data_dir });
    const bundle = await module_bundle(ENTRY, NAME);
    await first.execute(bundle);
    await second.execute(bundle);
  });
  afterAll(async () => {
    await second?.close();
    await first?.close();
    if (data_dir) rmSync(data_dir, { recursive: true, force: true });
  });

  // Converts the round's quote in one window as soon as the other window is ready too.
  function convert(app: Desktop, round: number, me: string, other: string): Promise<string> {
    return in_page<string>(
      app,
      `const [workspace, round, me, other, quote] = args;
       const page = window.${NAME};
       await page.set_workspace_setting(workspace, 'race.' + round + '.' + me, 'ready');
       while (!(await page.get_workspace_setting(workspace, 'race.' + round + '.' + other))) {}
       const outcome = await page.convert_quote_to_invoice(workspace, 'General Business', quote);
       return outcome.status;`,
      [WORKSPACE, round, me, other, { ...quote(round) }],
    );
  }
  const quote = (round: number) => {
    const [row] = stored_rows(data_dir, 'quotes').filter((stored) => stored.id === quote_id(round));
    return {
      id: row.id,
      workspace_id: WORKSPACE,
      module_id: 'quotes',
      data_json: JSON.stringify(row.data),
      created_at: '',
      updated_at: '',
    };
  };

  it(`converting one quote in both at once makes one invoice, ${ROUNDS} rounds of ${ROUNDS}`, async () => {
    const outcomes: string[][] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      outcomes.push(await Promise.all([convert(first, round, 'a', 'b'), convert(second, round, 'b', 'a')]));
    }
    const invoices = stored_rows(data_dir, 'invoices');
    const per_quote = Array.from(
      { length: ROUNDS },
      (_, round) => invoices.filter((invoice) => invoice.data.source_quote_id === quote_id(round)).length,
    );
    expect(per_quote).toEqual(Array.from({ length: ROUNDS }, () => 1));
    // In every round one window made the invoice and the other found it.
    expect(outcomes.map((pair) => [...pair].sort())).toEqual(
      Array.from({ length: ROUNDS }, () => ['created', 'existing']),
    );
    expect(new Set(invoices.map((invoice) => invoice.data.number)).size).toBe(ROUNDS);
    const quotes = stored_rows(data_dir, 'quotes');
    for (const stored of quotes) {
      const invoice = invoices.find((row) => row.data.source_quote_id === stored.id);
      expect(stored.data).toMatchObject({ invoice_id: invoice?.id, invoice_number: invoice?.data.number });
    }
  });
});
