// The reviewed completion of a production order: quantities, the request checks, and the answers
// that settle the saved request.
import { describe, expect, it } from 'vitest';
import {
  parse_production_quantity,
  parse_saved_production,
  production_confirmed,
  production_key,
  production_outcome_message,
  review_production,
  type ProductionEntries,
  type ProductionItem,
} from './production_request';

const inventory: ProductionItem[] = [
  { id: 'wood', item: 'Oak board', sku: 'W-1', unit: ' Meter ' },
  { id: 'screw', item: 'Screw', sku: 'S-1', unit: '' },
  { id: 'chair', item: 'Chair', sku: 'C-1', unit: 'each' },
];

const entries = (changes: Partial<ProductionEntries> = {}): ProductionEntries => ({
  order: { id: 'mo_1', updated_at: '2026-03-01T10:00:00.000Z' },
  confirmed: true,
  materials: [
    { inventory_id: 'wood', quantity: '2.5' },
    { inventory_id: 'screw', quantity: '12' },
  ],
  output: { inventory_id: 'chair', good: '2', scrap: '' },
  notes: 'Batch A',
  ...changes,
});

describe('parse_production_quantity', () => {
  it.each([
    ['0.0001', false, 'Enter quantities with up to three decimal places.'],
    ['', true, 'Enter quantities with up to three decimal places.'],
    ['1000001', false, 'Enter a valid actual quantity.'],
    ['0', false, 'Enter a valid actual quantity.'],
  ])('refuses %j (zero allowed: %s): %s', (text, zero, message) => {
    expect(() => parse_production_quantity(text, zero)).toThrow(message);
  });
  it('takes 1,000,000 and 0 where zero is allowed', () => {
    expect(parse_production_quantity('1000000', false)).toBe(1_000_000);
    expect(parse_production_quantity('0', true)).toBe(0);
  });
});

describe('review_production', () => {
  it('builds the request with the items units as the expected units', () => {
    expect(review_production(entries(), inventory)).toEqual({
      id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      order_id: 'mo_1',
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      reviewed: true,
      inputs: [
        { inventory_id: 'wood', quantity: 2.5, expected_unit: 'meter' },
        { inventory_id: 'screw', quantity: 12, expected_unit: 'each' },
      ],
      output: { inventory_id: 'chair', good_quantity: 2, scrap_quantity: 0, expected_unit: 'each' },
      notes: 'Batch A',
    });
  });

  it('takes scrap alone', () => {
    const request = review_production(entries({ output: { inventory_id: 'chair', good: '0', scrap: '2' } }), inventory);
    expect(request.output).toMatchObject({ good_quantity: 0, scrap_quantity: 2 });
  });

  it.each([
    [{ confirmed: false }, 'Choose the order and confirm that these are the actual quantities.'],
    [{ order: null }, 'Choose the order and confirm that these are the actual quantities.'],
    [
      { materials: [{ inventory_id: 'gone', quantity: '1' }] },
      'Choose products already saved in this business inventory.',
    ],
    [
      { materials: [{ inventory_id: 'chair', quantity: '1' }] },
      'Use unique materials, separate from the finished product.',
    ],
    [
      {
        materials: [
          { inventory_id: 'wood', quantity: '1' },
          { inventory_id: 'wood', quantity: '2' },
        ],
      },
      'Use unique materials, separate from the finished product.',
    ],
    [{ output: { inventory_id: 'chair', good: '0', scrap: '0' } }, 'Record at least one good or scrap output.'],
    [
      { output: { inventory_id: 'chair', good: '600000', scrap: '400001' } },
      'Record at least one good or scrap output.',
    ],
    [{ materials: [{ inventory_id: 'screw', quantity: '1.5' }] }, 'Whole items require whole quantities.'],
    [{ output: { inventory_id: 'chair', good: '1.5', scrap: '' } }, 'Whole items require whole quantities.'],
    [
      { materials: [{ inventory_id: 'wood', quantity: '0.0001' }] },
      'Enter quantities with up to three decimal places.',
    ],
    [{ materials: [{ inventory_id: 'wood', quantity: '1000001' }] }, 'Enter a valid actual quantity.'],
    [{ materials: [] }, 'Review the production order, actual materials and output.'],
    [{ notes: 'n'.repeat(4001) }, 'Review the production order, actual materials and output.'],
  ])('refuses %j: %s', (changes, message) => {
    expect(() => review_production(entries(changes), inventory)).toThrow(message);
  });
});

describe('the saved completion', () => {
  const request = review_production(entries(), inventory);

  it('is kept under the user and the business', () => {
    expect(production_key('user-a', 'ws_1')).toBe('ostrabel.manufacturing.user-a.ws_1.v1');
  });

  it.each([
    ['not JSON', '{'],
    ['not reviewed', JSON.stringify({ ...request, reviewed: false })],
    [
      'with a unit not lower-case',
      JSON.stringify({ ...request, output: { ...request.output, expected_unit: 'Each' } }),
    ],
  ])('needs support review when %s', (_case, text) => {
    expect(() => parse_saved_production(text)).toThrow(
      'The saved production request needs support review. It has been kept safely.',
    );
  });

  it('reads back as it was saved', () => {
    expect(parse_saved_production(JSON.stringify(request))).toEqual(request);
  });

  it.each([
    ['this request and business', { completion: { id: request.id, workspace_id: 'ws_1', status: 'posted' } }, true],
    ['another business', { completion: { id: request.id, workspace_id: 'ws_2', status: 'posted' } }, false],
    ['another request', { completion: { id: 'other', workspace_id: 'ws_1', status: 'posted' } }, false],
    ['no completion', {}, false],
  ])('settles on %s: %s', (_case, answer, settles) => {
    expect(production_confirmed(answer, request, 'ws_1')).toBe(settles);
  });

  it('says what a confirmed answer did', () => {
    expect(production_outcome_message({ completion: { status: 'posted' } })).toBe(
      'Production completed. Actual materials were consumed once; only good output was added to inventory.',
    );
    expect(production_outcome_message({ completion: { status: 'cancelled' } })).toBe(
      'The pending request was cancelled before it posted. Review corrected quantities and submit a new request.',
    );
  });
});
