import { describe, expect, it } from 'vitest';
import { parse_payment_history } from './payment_history';
import { history_counts, history_lines, payment_notice, reversal_notice, statement_rows } from './payment_view';

const history = JSON.stringify([
  {
    id: 'p1',
    kind: 'payment',
    amount: '40',
    date: '2026-03-01',
    method: 'Check',
    reference: 'CHK-1',
    note: 'internal',
  },
  { id: 'p2', kind: 'payment', amount: '60', date: '2026-03-02', method: 'Cash' },
  { id: 'r1', kind: 'reversal', amount: '60', date: '2026-03-03', reverses_payment_id: 'p2', note: 'keyed twice' },
]);
const money = (amount: number) => `$${amount.toFixed(2)}`;

describe('the dialog history', () => {
  it('lists entries newest first with reversals, references and reasons', () => {
    const lines = history_lines(parse_payment_history(history));
    expect(lines.map((line) => [line.activity, line.amount, line.reference, line.detail, line.reversed])).toEqual([
      ['Reversal of Cash', -60, '', 'Reason: keyed twice', false],
      ['Cash', 60, '', '', true],
      ['Check', 40, 'Reference: CHK-1', 'internal', false],
    ]);
  });

  it.each([
    ['[]', '0 active payments · 0 ledger entries'],
    [JSON.stringify([{ id: 'p', amount: '5' }]), '1 active payment · 1 ledger entry'],
    [history, '1 active payment · 3 ledger entries'],
  ])('counts %s as %s', (text, counts) => {
    expect(history_counts(parse_payment_history(text))).toBe(counts);
  });
});

describe('statement_rows', () => {
  it('opens with the paid amount recorded before the ledger, and keeps notes and reasons out', () => {
    const rows = statement_rows({ paid: '65.005', payment_history: history });
    expect(rows.map(({ date, activity, reference, amount }) => [date, activity, reference, amount])).toEqual([
      ['Prior', 'Prior recorded payments', '—', 25.01],
      ['2026-03-01', 'Check', 'CHK-1', 40],
      ['2026-03-02', 'Cash', '—', 60],
      ['2026-03-03', 'Payment reversal · Cash', '—', -60],
    ]);
    expect(JSON.stringify(rows)).not.toMatch(/internal|keyed twice/);
  });

  it('has no prior row when the entries account for what is paid', () => {
    expect(statement_rows({ paid: '40', payment_history: history })[0].activity).toBe('Check');
    expect(statement_rows({})).toEqual([]);
  });
});

describe('page notices', () => {
  it.each([
    [0, 'INV-1 updated: $40.00 paid, $60.00 remaining.'],
    [1, 'INV-1 updated: $40.00 paid, $60.00 remaining. 1 linked collection task completed.'],
    [2, 'INV-1 updated: $40.00 paid, $60.00 remaining. 2 linked collection tasks completed.'],
  ])('after a payment completing %i tasks', (tasks, text) => {
    expect(payment_notice({ number: 'INV-1', total: '100', paid: '40' }, tasks, money)).toBe(text);
  });

  it('after a reversal, with the invoice named "Invoice" when it has no number', () => {
    expect(reversal_notice({ total: '100', paid: '0' }, 2, money)).toBe(
      'Invoice payment reversed: $0.00 remains recorded as paid and $100.00 is due. 2 collection tasks reopened. The original payment remains in the audit trail.',
    );
  });
});
