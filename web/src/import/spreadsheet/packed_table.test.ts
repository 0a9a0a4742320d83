import { describe, expect, it } from 'vitest';
import { pack_table, unpack_table } from './packed_table';
import type { SheetTable } from './sheet_table';

const table: SheetTable = {
  headers: ['Name', 'Note'],
  rows: [
    { line: 2, values: ['Bolt', ''], id: '' },
    { line: 5, values: ['two\nlines', 'café ☕'], id: '' },
    { line: 6, values: ['', 'x', 'more cells than headers'], id: '' },
    { line: 7, values: [], id: '' },
  ],
};

/** The same table with one more row holding `text`. */
const with_row = (text: string): SheetTable => ({
  headers: table.headers,
  rows: [...table.rows, { line: 8, values: ['', text, 'after'], id: '' }],
});

describe('a packed table', () => {
  it('unpacks to the same lines and values, each row with a new record id', () => {
    const { packed, transfer } = pack_table(table);
    expect(transfer).toEqual([packed.lengths.buffer, packed.rows.buffer]);
    const unpacked = unpack_table(structuredClone(packed, { transfer }));
    expect(unpacked.headers).toEqual(table.headers);
    expect(unpacked.rows.map((row) => [row.line, ...row.values])).toEqual(
      table.rows.map((row) => [row.line, ...row.values]),
    );
    const ids = unpacked.rows.map((row) => row.id);
    for (const id of ids) expect(id).toMatch(/^rec_[0-9a-f-]{36}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each([
    ['a character of two code units', 'rocket 🚀 launch'],
    ['a lone high surrogate', 'half \ud83d of it'],
    ['a lone low surrogate', '\ude80 first'],
    ['a reversed pair', 'x\ude80\ud83dy'],
    ['a byte order mark and a NUL', '\ufeffmark\u0000'],
  ])('keeps every code unit of a cell with %s', (_case, text) => {
    const { packed } = pack_table(with_row(text));
    expect(unpack_table(packed).rows.at(-1)?.values).toEqual(['', text, 'after']);
  });

  it.each<[string, (packed: ReturnType<typeof pack_table>['packed']) => void]>([
    ['a text longer than its lengths', (packed) => (packed.text += 'x')],
    ['a text shorter than its lengths', (packed) => (packed.text = packed.text.slice(1))],
    ['more cells counted than lengths', (packed) => (packed.rows[1] += 1)],
    ['fewer cells counted than lengths', (packed) => (packed.rows[1] -= 1)],
  ])('is refused with %s', (_case, spoil) => {
    const { packed } = pack_table(table);
    spoil(packed);
    expect(() => unpack_table(packed)).toThrow();
  });
});
