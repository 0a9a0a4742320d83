// A provider's snapshot as the records of a business.
import { describe, expect, it } from 'vitest';
import { SNAPSHOT_LIMIT, records_of_snapshot } from '../src/integrations/snapshot_records.js';

describe('records of a snapshot', () => {
  it('keeps each item under an id of its provider id, so the next snapshot replaces it', () => {
    expect(
      records_of_snapshot('quickbooks', {
        items: [{ external_id: 'qb-1', name: 'Harbor Cafe', email: 'a@harbor.example', phone: '555', extra: 'x' }],
        has_more: false,
      }),
    ).toEqual({
      records: [
        {
          id: 'rec_sync_quickbooks_qb-1',
          module_id: 'contacts',
          data: {
            name: 'Harbor Cafe',
            email: 'a@harbor.example',
            phone: '555',
            type: 'Customer',
            status: 'Active',
            source: 'QuickBooks Online',
            external_id: 'qb-1',
          },
        },
      ],
      note: 'Read 1 customer from the accounting company.',
      has_more: false,
    });
  });

  it.each([
    ['an id with other characters', { external_id: 'a/../b' }],
    ['no id', { title: 'Visit' }],
    ['an id of 101 characters', { external_id: 'x'.repeat(101) }],
  ])('leaves out an item with %s', (_case, item) => {
    expect(records_of_snapshot('google_calendar', { items: [item] })?.records).toEqual([]);
  });

  it('reads e-mail headers without writing records', () => {
    const applied = records_of_snapshot('google_gmail', { items: [{ external_id: 'm1' }, { external_id: 'm2' }] });
    expect(applied).toEqual({ records: [], note: 'Checked 2 message headers. No e-mail was sent.', has_more: false });
  });

  it('takes at most the limit and reports that more remain', () => {
    const items = Array.from({ length: SNAPSHOT_LIMIT + 1 }, (_, n) => ({ external_id: `in_${n}` }));
    const applied = records_of_snapshot('stripe', { items });
    expect(applied?.records).toHaveLength(1000);
    expect(applied?.has_more).toBe(true);
    expect(records_of_snapshot('stripe', { items: [], has_more: true })?.has_more).toBe(true);
  });

  it.each([null, 'text', { items: 'none' }, []])('answers null for %j', (snapshot) => {
    expect(records_of_snapshot('stripe', snapshot)).toBeNull();
  });
});
