// Converting accepted quotes into invoices, on the desktop back end (the fake host's database).
import { describe, expect, it, vi } from 'vitest';
import { local_date_text } from '../../data/catalogue';
import type { ModuleRecord } from '../../data/types';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import {
  can_convert_quote,
  convert_quote_to_invoice,
  invoice_number_for_quote,
  quote_conversion_notice,
} from './quote_conversion';
import { desktop_business_each_test } from '../../test/desktop_business';
import { host_writes } from '../../test/host_writes';
import * as engine from '../../workflows/engine';
import { SAVE_INTENT_KEY_PREFIX } from '../../workflows/save_intents';

const QUOTE_ID = 'rec_quote-7f3a-91bc-22de';
const today = () => local_date_text().replace(/-/g, '');

describe('who converts which quote', () => {
  it.each([
    ['Hair Salon', 'Accepted', true],
    ['Management Consulting', ' accepted ', true],
    ['Plumber', 'Accepted', false],
    ['Hair Salon', 'Sent', false],
  ])('%s with status %j: %s', (industry, status, expected) => {
    expect(can_convert_quote(industry, status)).toBe(expected);
  });

  it('numbers the invoice by the local date and the tail of the quote id', () => {
    expect(invoice_number_for_quote(QUOTE_ID, new Date(2026, 2, 7, 23, 30))).toBe('INV-20260307-91BC22DE');
    expect(invoice_number_for_quote('__--__', new Date(2026, 2, 7))).toMatch(/^INV-20260307-[0-9A-F]{8}$/);
  });
});

describe('convert_quote_to_invoice', () => {
  const biz = desktop_business_each_test('Hair Salon');

  async function accepted_quote(data: Record<string, string> = {}): Promise<ModuleRecord> {
    const record = await add_record(biz.workspace_id, 'quotes', {
      number: 'Q-100',
      customer: 'Ana Ruiz',
      amount: '$1,200',
      status: 'Accepted',
      ...data,
    });
    // A quote id with letters and digits to take the invoice number's tail from.
    biz.db.prepare('UPDATE module_records SET id = ? WHERE id = ?').run(QUOTE_ID, record.id);
    return { ...record, id: QUOTE_ID };
  }

  const invoices = () => stored_records(biz.db, 'invoices');
  const stored_quote = () => stored_records(biz.db, 'quotes')[0];

  it('prepares a draft invoice from a quote without items, and says so', async () => {
    const quote = await accepted_quote();
    const result = await convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote);
    expect(invoices()).toHaveLength(1);
    const invoice = invoices()[0];
    expect(invoice.data).toMatchObject({
      number: `INV-${today()}-91BC22DE`,
      customer: 'Ana Ruiz',
      subtotal: '1200.00',
      amount: '1200.00',
      tax: '0.00',
      total: '1200.00',
      paid: '0.00',
      balance: '1200.00',
      status: 'Draft',
      line_items: '[]',
      source_quote_id: QUOTE_ID,
      source_quote_number: 'Q-100',
      prepared_from_quote: 'true',
    });
    expect(result).toEqual({
      status: 'created',
      invoiceId: invoice.id,
      invoiceNumber: invoice.data.number,
      handoffNotice: null,
    });
    expect(stored_quote().data).toMatchObject({ invoice_id: invoice.id, invoice_number: invoice.data.number });
    expect(quote_conversion_notice(result, { number: 'Q-100' })).toBe(
      `${invoice.data.number} was prepared from Q-100. Review the due date, then send it when ready.`,
    );

    const again = await convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote);
    expect(invoices()).toHaveLength(1);
    expect(quote_conversion_notice(again, {})).toBe(
      `${invoice.data.number} is already linked to this quote. Ostrabel did not create a duplicate.`,
    );
  });

  const notes = () =>
    biz.db
      .prepare('SELECT setting_value FROM workspace_settings WHERE setting_key LIKE ?')
      .pluck()
      .all(`${SAVE_INTENT_KEY_PREFIX}%`)
      .map((value) => JSON.parse(value as string) as { module_id: string; record_id: string; before: string | null });

  it('stores the new invoice with the note of its save in one call, before the follow-up and the link', async () => {
    const quote = await accepted_quote();
    biz.host.calls.length = 0;
    await convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote);
    expect(host_writes(biz.host)).toEqual([
      'INSERT INTO module_records + INSERT INTO workspace_settings',
      'DELETE FROM workspace_settings',
      'UPDATE module_records',
    ]);
    expect(notes()).toEqual([]);

    // A second press finds the invoice: nothing to note, nothing written.
    biz.host.calls.length = 0;
    expect((await convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote)).status).toBe('existing');
    expect(host_writes(biz.host)).toEqual([]);
  });

  it('keeps the note of the new invoice when its follow-up failed, and still links the quote', async () => {
    const quote = await accepted_quote();
    vi.spyOn(engine, 'run_workflow_engine').mockRejectedValueOnce(new Error('database is locked'));
    await expect(convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote)).rejects.toThrow('database is locked');
    expect(notes()).toMatchObject([{ module_id: 'invoices', record_id: invoices()[0].id, before: null }]);
    expect(stored_quote().data.invoice_id).toBe(invoices()[0].id);
  });

  it('blocks industries that do not convert and quotes not accepted, writing nothing', async () => {
    const quote = await accepted_quote({ status: 'Sent' });
    expect(await convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote)).toEqual({
      status: 'blocked',
      reason: 'status',
    });
    expect(await convert_quote_to_invoice(biz.workspace_id, 'Plumber', quote)).toEqual({
      status: 'blocked',
      reason: 'industry',
    });
    expect(invoices()).toHaveLength(0);
  });

  it('repairs the quote link at the next press when marking the quote failed', async () => {
    const quote = await accepted_quote();
    biz.db.exec(`CREATE TRIGGER refuse_quote_link BEFORE UPDATE ON module_records WHEN NEW.module_id = 'quotes'
                 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END`);
    await expect(convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote)).rejects.toThrow();
    expect(invoices()).toHaveLength(1);
    expect(stored_quote().data.invoice_id).toBeUndefined();
    biz.db.exec('DROP TRIGGER refuse_quote_link');

    const again = await convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote);
    expect(again.status).toBe('existing');
    expect(invoices()).toHaveLength(1);
    expect(stored_quote().data).toMatchObject({
      invoice_id: invoices()[0].id,
      invoice_number: invoices()[0].data.number,
      invoice_prepared_at: invoices()[0].created_at,
    });
  });

  it('makes one invoice when two windows on one database convert at once', async () => {
    const quote = await accepted_quote();
    vi.resetModules();
    const other = await import('./quote_conversion');
    const results = await Promise.all([
      convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote),
      other.convert_quote_to_invoice(biz.workspace_id, 'Hair Salon', quote),
    ]);
    expect(invoices()).toHaveLength(1);
    expect(results.map((result) => result.status).sort()).toEqual(['created', 'existing']);
  });
});
