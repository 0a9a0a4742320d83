import { deflateSync, strToU8 } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  XLSX_DAMAGED_MESSAGE,
  XLSX_DIRECTORY_MESSAGE,
  XLSX_EXPANDS_TOO_FAR_MESSAGE,
  XLSX_INCONSISTENT_MESSAGE,
  XLSX_MACROS_MESSAGE,
  XLSX_NOT_A_WORKBOOK_MESSAGE,
  XLSX_NOT_STANDARD_MESSAGE,
  XLSX_NO_END_RECORD_MESSAGE,
  XLSX_SIZE_INVALID_MESSAGE,
  XLSX_TOO_LARGE_MESSAGE,
  precheck_xlsx_archive,
} from './precheck_xlsx_archive';
import {
  archive_layout,
  bomb_workbook,
  entry_layout,
  join_bytes,
  set_u16,
  set_u32,
  u32,
  with_comment,
  workbook_frame,
  xlsx_entries,
  zero_bomb,
  zip_of,
  zip_raw,
} from './test_support/xlsx_fixtures';
import { inflate_each_write_whole } from './test_support/whole_chunk_inflater';
import { crc32 } from './zip_crc32';

const SHEET = 'xl/worksheets/sheet1.xml';
const workbook = (extra: Record<string, string> = {}) =>
  zip_of({
    ...xlsx_entries([
      {
        name: 'Sheet1',
        rows: [
          ['SKU', 'Qty'],
          ['00123', 4],
        ],
      },
    ]),
    ...extra,
  });

/** A workbook with one edit made to its bytes. */
function edited(edit: (bytes: Uint8Array) => void, bytes = workbook()): Uint8Array {
  edit(bytes);
  return bytes;
}

const sheet_entry = (bytes: Uint8Array) => entry_layout(bytes, SHEET);

describe('precheck_xlsx_archive accepts', () => {
  it.each([
    ['a deflated workbook', () => workbook()],
    ['a stored workbook', () => zip_of(xlsx_entries([{ name: 'S', rows: [['a'], ['1']] }]), true)],
    [
      'a workbook with a comment after its end record',
      () => with_comment(workbook(), 'saved by a tool\u0000PK\u0005\u0006'),
    ],
  ])('%s, listing its entries', async (_case, make) => {
    const checked = await precheck_xlsx_archive(make());
    expect([...checked.entries.keys()]).toEqual(
      expect.arrayContaining(['[Content_Types].xml', 'xl/workbook.xml', SHEET]),
    );
    const sheet = checked.entries.get(SHEET)!;
    expect(sheet.size).toBeGreaterThan(0);
  });
});

describe('precheck_xlsx_archive refuses', () => {
  it.each<[string, () => Uint8Array, string]>([
    ['a file over 10,000,000 bytes', () => new Uint8Array(10_000_001), XLSX_TOO_LARGE_MESSAGE],
    ['bytes after the end record', () => join_bytes([workbook(), new Uint8Array([0, 0])]), XLSX_NO_END_RECORD_MESSAGE],
    ['a file without an end record', () => new Uint8Array(100), XLSX_NO_END_RECORD_MESSAGE],
    [
      'an archive split over disks',
      () => edited((b) => set_u16(b, b.byteLength - 22 + 4, 1)),
      XLSX_NO_END_RECORD_MESSAGE,
    ],
    [
      'a directory on another disk',
      () => edited((b) => set_u16(b, b.byteLength - 22 + 6, 1)),
      XLSX_NO_END_RECORD_MESSAGE,
    ],
    ['no entries', () => edited((b) => set_u16(b, b.byteLength - 22 + 10, 0)), XLSX_DIRECTORY_MESSAGE],
    [
      'a directory that does not end at the end record',
      () => edited((b) => set_u32(b, b.byteLength - 22 + 12, u32(b, b.byteLength - 22 + 12) - 1)),
      XLSX_DIRECTORY_MESSAGE,
    ],
    [
      'an entry count above the entries there',
      () => edited((b) => set_u16(b, b.byteLength - 22 + 10, 9)),
      XLSX_DAMAGED_MESSAGE,
    ],
    [
      'a directory record without its signature',
      () => edited((b) => set_u32(b, sheet_entry(b).central, 0)),
      XLSX_DAMAGED_MESSAGE,
    ],
    [
      'the encryption flag',
      () =>
        edited((b) => {
          set_u16(b, sheet_entry(b).central + 8, 1);
          set_u16(b, sheet_entry(b).local + 6, 1);
        }),
      XLSX_NOT_STANDARD_MESSAGE,
    ],
    [
      'method 12',
      () =>
        edited((b) => {
          set_u16(b, sheet_entry(b).central + 10, 12);
          set_u16(b, sheet_entry(b).local + 8, 12);
        }),
      XLSX_NOT_STANDARD_MESSAGE,
    ],
    [
      'an uncompressed size above 40,000,000',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 24, 40_000_001)),
      XLSX_NOT_STANDARD_MESSAGE,
    ],
    [
      'a local header inside the directory',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 42, archive_layout(b).end - 40)),
      XLSX_NOT_STANDARD_MESSAGE,
    ],
    [
      'a name longer than the directory',
      () => edited((b) => set_u16(b, sheet_entry(b).central + 28, 5000)),
      XLSX_NOT_STANDARD_MESSAGE,
    ],
    [
      'a duplicated name',
      () => {
        const b = workbook({ 'xl/media/image1.xml': '<a/>', 'xl/media/image2.xml': '<b/>' });
        // Both copies of the second name become the first one.
        const second = entry_layout(b, 'xl/media/image2.xml');
        b[second.central + 46 + 'xl/media/image'.length] = '1'.charCodeAt(0);
        b[second.local + 30 + 'xl/media/image'.length] = '1'.charCodeAt(0);
        return b;
      },
      XLSX_MACROS_MESSAGE,
    ],
    ['a macro project', () => workbook({ 'xl/vbaProject.bin': 'macros' }), XLSX_MACROS_MESSAGE],
    ['a macro project in any case', () => workbook({ 'xl/VBAPROJECT.bin': 'macros' }), XLSX_MACROS_MESSAGE],
    ['an embedded object', () => workbook({ 'xl/Embeddings/oleObject1.bin': 'object' }), XLSX_MACROS_MESSAGE],
    [
      'a local header of another method',
      () => edited((b) => set_u16(b, sheet_entry(b).local + 8, 0)),
      XLSX_INCONSISTENT_MESSAGE,
    ],
    [
      'a local header with other flags',
      () => edited((b) => set_u16(b, sheet_entry(b).local + 6, 8)),
      XLSX_INCONSISTENT_MESSAGE,
    ],
    [
      'a local header of another name',
      () =>
        edited((b) => {
          b[sheet_entry(b).local + 30] = 'X'.charCodeAt(0);
        }),
      XLSX_INCONSISTENT_MESSAGE,
    ],
    [
      'a local header without its signature',
      () => edited((b) => set_u32(b, sheet_entry(b).local, 0)),
      XLSX_INCONSISTENT_MESSAGE,
    ],
    [
      'data running into the directory',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 20, archive_layout(b).end)),
      XLSX_INCONSISTENT_MESSAGE,
    ],
    [
      'a declared size below the inflated one',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 24, 10)),
      XLSX_EXPANDS_TOO_FAR_MESSAGE,
    ],
    [
      'a declared size above the inflated one',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 24, u32(b, sheet_entry(b).central + 24) + 1)),
      XLSX_SIZE_INVALID_MESSAGE,
    ],
    [
      'a stored entry whose sizes differ',
      () => {
        const text = strToU8('<worksheet/>');
        return zip_raw([...workbook_frame(), { name: SHEET, method: 0, data: text, size: text.byteLength + 1 }]);
      },
      XLSX_SIZE_INVALID_MESSAGE,
    ],
    [
      'damaged deflate data',
      () =>
        zip_raw([...workbook_frame(), { name: SHEET, method: 8, data: new Uint8Array([0xff, 0xff, 0xff]), size: 10 }]),
      XLSX_DAMAGED_MESSAGE,
    ],
    [
      'truncated deflate data',
      () => {
        const data = deflateSync(strToU8('<worksheet>'.repeat(100)));
        return zip_raw([
          ...workbook_frame(),
          { name: SHEET, method: 8, data: data.subarray(0, data.byteLength - 4), size: 1100 },
        ]);
      },
      XLSX_DAMAGED_MESSAGE,
    ],
    [
      'entries that together pass 40,000,000 bytes',
      () => {
        const entry = (name: string) => ({ name, method: 8, data: zero_bomb(15), size: 15_000_000 });
        return zip_raw([...workbook_frame(), entry('a.bin'), entry('b.bin'), entry('c.bin')]);
      },
      XLSX_EXPANDS_TOO_FAR_MESSAGE,
    ],
    ['a bomb declaring its real 100 MB', () => bomb_workbook(100_000_000), XLSX_NOT_STANDARD_MESSAGE],
    ['a bomb declaring 40 MB: stopped while inflating', () => bomb_workbook(), XLSX_EXPANDS_TOO_FAR_MESSAGE],
    [
      'an archive without a workbook part',
      () => zip_of({ '[Content_Types].xml': '<Types/>', 'word/document.xml': '<w/>' }),
      XLSX_NOT_A_WORKBOOK_MESSAGE,
    ],
    [
      'an archive without content types',
      () => zip_of({ 'xl/workbook.xml': '<workbook/>' }),
      XLSX_NOT_A_WORKBOOK_MESSAGE,
    ],
    [
      'an entry count below the entries there',
      () =>
        edited((b) => {
          set_u16(b, b.byteLength - 22 + 8, 1);
          set_u16(b, b.byteLength - 22 + 10, 1);
        }),
      XLSX_NOT_A_WORKBOOK_MESSAGE,
    ],
  ])(
    '%s',
    async (_case, make, message) => {
      await expect(precheck_xlsx_archive(make())).rejects.toThrow(new Error(message));
    },
    60_000,
  );
});

describe('precheck_xlsx_archive with an engine that inflates each written chunk whole', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('refuses a workbook whose directory understates an entry, inflating little of it', async () => {
    const inflated = inflate_each_write_whole();
    // 100 MB of zeros packed into about 100 KB, declared as 1,000 bytes.
    const lying = bomb_workbook(1_000);
    expect(lying.byteLength).toBeLessThan(200_000);
    await expect(precheck_xlsx_archive(lying)).rejects.toThrow(XLSX_EXPANDS_TOO_FAR_MESSAGE);
    expect(inflated.total).toBeLessThan(10_000_000);
  });

  it('stops a workbook declaring 40 MB soon after the limit', async () => {
    const inflated = inflate_each_write_whole();
    await expect(precheck_xlsx_archive(bomb_workbook())).rejects.toThrow(XLSX_EXPANDS_TOO_FAR_MESSAGE);
    expect(inflated.total).toBeLessThan(50_000_000);
  });

  it('still reads a sound workbook', async () => {
    inflate_each_write_whole();
    const checked = await precheck_xlsx_archive(workbook());
    expect(checked.entries.get(SHEET)?.size).toBeGreaterThan(0);
  });
});

/** A workbook whose worksheet is deflated in stored blocks, with its true sum. */
function stored_block_workbook(): { bytes: Uint8Array; content_at: number } {
  const text = strToU8(xlsx_entries([{ name: 'Sheet1', rows: [['SKU'], ['00123']] }])[SHEET]);
  const bytes = zip_raw([
    ...workbook_frame(),
    { name: SHEET, method: 8, data: deflateSync(text, { level: 0 }), size: text.byteLength, crc: crc32(text) },
  ]);
  // The text starts after the local header, the name and the stored block's five-byte header.
  const local = sheet_entry(bytes).local;
  return { bytes, content_at: local + 30 + SHEET.length + 5 };
}

describe('precheck_xlsx_archive checks each entry against its sum', () => {
  it('accepts an entry inflated from stored blocks with its true sum', async () => {
    const checked = await precheck_xlsx_archive(stored_block_workbook().bytes);
    expect(checked.entries.has(SHEET)).toBe(true);
  });

  it.each<[string, () => Uint8Array]>([
    [
      'a sum in the directory that does not match',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 16, u32(b, sheet_entry(b).central + 16) ^ 1)),
    ],
    [
      'a byte changed inside a stored block of a deflated entry',
      () => {
        const { bytes, content_at } = stored_block_workbook();
        bytes[content_at + 40] ^= 0x01;
        return bytes;
      },
    ],
    [
      'a byte changed in a stored entry',
      () =>
        edited(
          (b) => {
            const local = sheet_entry(b).local;
            b[local + 30 + SHEET.length + 40] ^= 0x01;
          },
          zip_of(xlsx_entries([{ name: 'S', rows: [['a'], ['1']] }]), true),
        ),
    ],
  ])('refuses %s as damaged', async (_case, make) => {
    await expect(precheck_xlsx_archive(make())).rejects.toThrow(new Error(XLSX_DAMAGED_MESSAGE));
    await expect(precheck_xlsx_archive(make(), () => true)).rejects.toThrow(new Error(XLSX_DAMAGED_MESSAGE));
  });
});

describe('precheck_xlsx_archive on an engine without a raw-deflate stream', () => {
  afterEach(() => vi.unstubAllGlobals());

  const engines: [string, () => void][] = [
    ['the platform stream', () => undefined],
    ['the JavaScript inflater', () => vi.stubGlobal('DecompressionStream', undefined)],
  ];

  it.each(engines)('keeps the entries asked for as the chunks they inflated in, through %s', async (_engine, use) => {
    const bytes = workbook();
    const whole = await precheck_xlsx_archive(bytes.slice());
    use();
    const chunked = await precheck_xlsx_archive(bytes.slice(), (name) => name === SHEET);
    const chunks = chunked.entries.get(SHEET)?.chunks ?? [];
    expect(chunked.entries.get(SHEET)?.inflated).toBeUndefined();
    expect(chunks.length).toBeGreaterThan(0);
    expect(join_bytes(chunks)).toEqual(whole.entries.get(SHEET)?.inflated);
    for (const [name, entry] of whole.entries) {
      if (name !== SHEET) expect(chunked.entries.get(name)?.inflated, name).toEqual(entry.inflated);
    }
  });

  it('inflates every entry to the same bytes as the platform stream', async () => {
    const bytes = workbook();
    const platform = await precheck_xlsx_archive(bytes.slice());
    vi.stubGlobal('DecompressionStream', undefined);
    const js = await precheck_xlsx_archive(bytes.slice());
    expect([...js.entries.keys()]).toEqual([...platform.entries.keys()]);
    for (const [name, entry] of platform.entries) expect(js.entries.get(name)?.inflated, name).toEqual(entry.inflated);
  });

  it.each<[string, () => Uint8Array, string]>([
    [
      'truncated deflate data',
      () => {
        const data = deflateSync(strToU8('<worksheet>'.repeat(100)));
        return zip_raw([
          ...workbook_frame(),
          { name: SHEET, method: 8, data: data.subarray(0, data.byteLength - 4), size: 1100 },
        ]);
      },
      XLSX_DAMAGED_MESSAGE,
    ],
    [
      'a wrong sum',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 16, u32(b, sheet_entry(b).central + 16) ^ 1)),
      XLSX_DAMAGED_MESSAGE,
    ],
    [
      'an entry inflating past its declared size',
      () => edited((b) => set_u32(b, sheet_entry(b).central + 24, 10)),
      XLSX_EXPANDS_TOO_FAR_MESSAGE,
    ],
    ['a bomb declaring 1,000 bytes', () => bomb_workbook(1_000), XLSX_EXPANDS_TOO_FAR_MESSAGE],
    ['a bomb declaring 40 MB', () => bomb_workbook(), XLSX_EXPANDS_TOO_FAR_MESSAGE],
  ])('refuses %s with the same sentence through either inflater', async (_case, make, message) => {
    for (const [name, use] of engines) {
      use();
      await expect(precheck_xlsx_archive(make()), name).rejects.toThrow(new Error(message));
    }
  });
});

describe('precheck_xlsx_archive checks sums after every limit, however the entries inflate', () => {
  afterEach(() => vi.unstubAllGlobals());

  const engines: [string, () => void][] = [
    ['the platform stream, which checks sums as it inflates', () => undefined],
    ['an engine without a gzip stream', () => void inflate_each_write_whole()],
    ['the JavaScript inflater', () => vi.stubGlobal('DecompressionStream', undefined)],
  ];

  /** The frame's first entry with its sum one bit off, then `more`. */
  const wrong_first_sum = (...more: Parameters<typeof zip_raw>[0]) => {
    const [first, ...rest] = workbook_frame();
    return zip_raw([{ ...first, crc: (first.crc ?? 0) ^ 1 }, ...rest, ...more]);
  };

  it.each<[string, () => Uint8Array, string]>([
    ['a wrong sum', () => wrong_first_sum(), XLSX_DAMAGED_MESSAGE],
    [
      'a wrong sum, then an entry inflating past its limit',
      () => wrong_first_sum({ name: SHEET, method: 8, data: zero_bomb(100), size: 40_000_000 }),
      XLSX_EXPANDS_TOO_FAR_MESSAGE,
    ],
    [
      'a wrong sum, then an entry declaring more than it inflates to',
      () => {
        const text = strToU8('<worksheet/>');
        return wrong_first_sum({ name: SHEET, method: 8, data: deflateSync(text), size: text.byteLength + 1 });
      },
      XLSX_SIZE_INVALID_MESSAGE,
    ],
    [
      'a wrong sum, then damaged deflate data',
      () => wrong_first_sum({ name: SHEET, method: 8, data: new Uint8Array([0xff, 0xff, 0xff]), size: 10 }),
      XLSX_DAMAGED_MESSAGE,
    ],
  ])('refuses %s with the same sentence through every engine', async (_case, make, message) => {
    for (const [name, use] of engines) {
      vi.unstubAllGlobals();
      use();
      await expect(precheck_xlsx_archive(make()), name).rejects.toThrow(new Error(message));
      await expect(
        precheck_xlsx_archive(make(), () => true),
        name,
      ).rejects.toThrow(new Error(message));
    }
  });

  it.each(engines)('keeps the same bytes of a sound workbook through %s', async (_engine, use) => {
    const bytes = workbook();
    const platform = await precheck_xlsx_archive(bytes.slice());
    use();
    const other = await precheck_xlsx_archive(bytes.slice());
    expect([...other.entries.keys()]).toEqual([...platform.entries.keys()]);
    for (const [name, entry] of platform.entries)
      expect(other.entries.get(name)?.inflated, name).toEqual(entry.inflated);
  });
});
