import { describe, expect, it } from 'vitest';
import { METHOD_DEFLATED, precheck_xlsx_archive, type CheckedArchive } from '../precheck_xlsx_archive';
import { build_xlsx } from '../test_support/xlsx_fixtures';
import { shared_strings_of_bytes, shared_strings_of_chunks, shared_strings_of_text } from './shared_strings';
import { read_workbook_info } from './workbook_parts';

const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n';
const part = (items: string, root = `<sst ${NS} count="9" uniqueCount="9">`) => `${DECLARATION}${root}${items}</sst>`;
const bytes_of = (text: string) => new TextEncoder().encode(text);

/** The part cut into chunks of `size` bytes (the last one shorter). */
function chunks_of(bytes: Uint8Array, size: number): Uint8Array[] {
  const chunks: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += size) chunks.push(bytes.slice(at, at + size));
  return chunks;
}

const SIZES = [1, 2, 3, 7, 16, 64, 500, 4096];
const sizes_for = (bytes: Uint8Array) => [...SIZES, bytes.length];

const PLAIN = '<si><t>Bolt</t></si><si><t xml:space="preserve"> two  words </t></si><si><t></t></si>';

describe('reading shared strings from the chunks they were inflated in', () => {
  it.each<[string, Uint8Array]>([
    ['plain items', bytes_of(part(PLAIN))],
    [
      'plain items among items that are not: rich runs, a phonetic guide, an empty item, spaces between',
      bytes_of(
        part(
          `${PLAIN}<si><r><rPr><b/></rPr><t>Red </t></r><r><t>bolt</t></r></si><si><t>a</t></si>\r\n ` +
            '<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si><si/><si><t>after</t></si><si><t/></si>',
        ),
      ),
    ],
    [
      'escapes, also split across runs, and underscores that are none',
      bytes_of(
        part(
          '<si><t>a_b</t></si><si><t>c</t></si><si><t>_x0041__x000D_</t></si><si><r><t>_x00</t></r><r><t>42_</t></r></si>' +
            '<si><t xml:space="preserve">_x</t></si><si><t>d_</t></si>',
        ),
      ),
    ],
    [
      'texts of every script and length, cut inside their characters, and a leading U+FEFF kept',
      bytes_of(
        part(
          `<si><t>${'é'.repeat(30)}</t></si><si><t>\uFEFFmark</t></si><si><t>😀 漢字 ${'x'.repeat(40)}</t></si>` +
            `<si><t>${'ü'.repeat(5)}</t></si><si><t>${'y'.repeat(25)}</t></si>`,
        ),
      ),
    ],
    [
      'prefixed names, single quotes, spaces inside tags and a byte order mark',
      bytes_of(
        `\uFEFF<?xml version='1.0'?><x:sst xmlns:x='urn:x' count = '2' ><x:si ><x:t xml:space='preserve' >a </x:t ></x:si>` +
          '<x:si><x:r><x:t>b</x:t></x:r></x:si></x:sst >',
      ),
    ],
    ['no items', bytes_of(part('', `<sst ${NS}>`))],
    ['a self-closing root', bytes_of(`${DECLARATION}<sst ${NS}/>`)],
  ])('reads %s as the XML reader does, at every cut', (_case, bytes) => {
    const expected = shared_strings_of_text(new TextDecoder().decode(bytes));
    expect(shared_strings_of_bytes(bytes)).toEqual(expected);
    for (const size of sizes_for(bytes)) {
      expect(shared_strings_of_chunks(chunks_of(bytes, size)), `chunks of ${size}`).toEqual(expected);
    }
  });

  it('reads invalid UTF-8 as the decoded part reads it, at every cut', () => {
    const head = bytes_of(part('<si><t>').slice(0, -'</sst>'.length));
    const tail = bytes_of('</t></si><si><t>ok</t></si></sst>');
    const bytes = new Uint8Array([...head, 0x61, 0xc3, 0xff, 0xe2, 0x82, ...tail]);
    for (const size of sizes_for(bytes)) {
      expect(shared_strings_of_chunks(chunks_of(bytes, size)), `chunks of ${size}`).toEqual([
        'a\uFFFD\uFFFD\uFFFD',
        'ok',
      ]);
    }
  });

  it.each<[string, Uint8Array]>([
    ['an entity', bytes_of(part('<si><t>Fish &amp; chips</t></si>'))],
    ['a document type', bytes_of(`<!DOCTYPE sst [<!ENTITY e "boom">]>${part('<si><t>&e;</t></si>')}`)],
    ['an unclosed root', bytes_of(`${DECLARATION}<sst><si><t>x</t></si>`)],
    ['a mismatched closing tag', bytes_of(part('<si><t>x</si></t>'))],
    ['a second root', bytes_of(`${part('<si><t>a</t></si>')}<sst></sst>`)],
  ])('leaves a part with %s to the XML reader, at every cut', (_case, bytes) => {
    expect(shared_strings_of_bytes(bytes)).toBeNull();
    for (const size of sizes_for(bytes)) {
      expect(shared_strings_of_chunks(chunks_of(bytes, size)), `chunks of ${size}`).toBeNull();
    }
  });

  it.each<[string, Uint8Array, string[]]>([
    [
      'an item inside another',
      bytes_of(part('<si><t>a</t><si><t>b</t></si><t>c</t></si><si><t>d</t></si>')),
      ['b', '', 'd'],
    ],
    [
      'a declaration that holds "<si"',
      bytes_of(`<?xml version="1.0" x="<si "?><sst><si><t>a</t></si><si><t>b</t></si></sst>`),
      ['a', 'b'],
    ],
  ])('answers the same or leaves the part to be read whole for %s', (_case, bytes, expected) => {
    const whole = shared_strings_of_bytes(bytes);
    expect(whole).toEqual(expected);
    const outcomes = sizes_for(bytes).map((size) => shared_strings_of_chunks(chunks_of(bytes, size)));
    for (const chunked of outcomes) if (chunked !== null) expect(chunked).toEqual(whole);
    expect(outcomes).toContain(null);
  });

  it('reads the strings of a part whose chunks it leaves by joining them', async () => {
    const archive = await precheck_xlsx_archive(build_xlsx([{ name: 'S', rows: [['a'], ['b']] }]), () => true);
    const bytes = bytes_of(part('<si><t>a</t><si><t>b</t></si><t>c</t></si><si><t>d</t></si>'));
    const chunks = chunks_of(bytes, 7);
    expect(shared_strings_of_chunks(chunks)).toBeNull();
    const name = 'xl/sharedStrings.xml';
    const entries = new Map(archive.entries);
    entries.set(name, { name, method: METHOD_DEFLATED, dataStart: 0, compressedSize: 0, size: bytes.length, chunks });
    const with_nested: CheckedArchive = { bytes: archive.bytes, entries };
    expect((await read_workbook_info(with_nested)).sharedStrings).toEqual(['b', '', 'd']);
  });
});
