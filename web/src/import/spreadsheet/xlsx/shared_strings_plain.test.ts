import { describe, expect, it } from 'vitest';
import { shared_strings_of, shared_strings_of_bytes, shared_strings_of_text } from './shared_strings';
import { plain_shared_strings } from './shared_strings_plain';
import { DoctypeRefusal, XmlError } from './xml_reader';

const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n';
const part = (items: string, root = `<sst ${NS} count="9" uniqueCount="9">`) => `${DECLARATION}${root}${items}</sst>`;
const bytes_of = (text: string) => new TextEncoder().encode(text);
// The part decoded as the reader decodes it: a byte order mark at its start kept.
const decoded = (bytes: Uint8Array) => new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);

describe('shared strings in their plainest form', () => {
  it.each<[string, string, string[]]>([
    [
      'plain items and items that keep their spaces',
      part('<si><t>Bolt</t></si><si><t xml:space="preserve"> two  words </t></si>'),
      ['Bolt', ' two  words '],
    ],
    ['an empty text', part('<si><t></t></si><si><t>x</t></si>'), ['', 'x']],
    ['no items', part(''), []],
    [
      'quotes, ">", tabs and line breaks kept as they stand',
      part('<si><t>say "hi" > \'bye\'\t</t></si><si><t>a\r\nb\rc\n</t></si>'),
      ['say "hi" > \'bye\'\t', 'a\r\nb\rc\n'],
    ],
    [
      'escapes decoded',
      part('<si><t>a_x000D__x000a_b_x00_c_x005F_x0041_</t></si><si><t>_x</t></si>'),
      ['a\r\nb_x00_c_x0041_', '_x'],
    ],
    [
      'text of every script, and a leading U+FEFF of a text kept',
      part(`<si><t>${'é'.repeat(30)}</t></si><si><t>\uFEFFmark</t></si><si><t>😀 漢字</t></si>`),
      ['é'.repeat(30), '\uFEFFmark', '😀 漢字'],
    ],
    [
      "the part's byte order mark left out, no declaration, single quotes and spaces in the tags",
      `\uFEFF \n<sst count = '2'\r\n uniqueCount="2" ><si><t>a</t></si><si><t>b</t></si></sst >\r\n`,
      ['a', 'b'],
    ],
  ])('%s: the same strings as the other readers', (_, xml, expected) => {
    const bytes = bytes_of(xml);
    expect(plain_shared_strings(decoded(bytes))).toEqual(expected);
    expect(shared_strings_of_bytes(bytes)).toEqual(expected);
    expect(shared_strings_of_text(new TextDecoder().decode(bytes))).toEqual(expected);
    expect(shared_strings_of(bytes)).toEqual(expected);
  });

  it.each<[string, string, string[] | typeof XmlError | typeof DoctypeRefusal]>([
    ['rich runs', part('<si><r><t>Red </t></r><r><t>bolt</t></r></si>'), ['Red bolt']],
    ['a phonetic guide', part('<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si>'), ['漢字']],
    ['an entity', part('<si><t>Fish &amp; chips</t></si>'), ['Fish & chips']],
    ['white space between items', part('<si><t>a</t></si>\r\n  <si><t>b</t></si>'), ['a', 'b']],
    ['an empty item', part('<si/><si><t>b</t></si>'), ['', 'b']],
    ['a self-closing text', part('<si><t/></si>'), ['']],
    ['prefixed names', `<x:sst xmlns:x="urn:x"><x:si><x:t>a</x:t></x:si></x:sst>`, ['a']],
    ['another attribute on a text', part('<si><t xml:lang="en">a</t></si>'), ['a']],
    ['a self-closing root', `${DECLARATION}<sst ${NS}/>`, []],
    ['a second processing instruction', `${DECLARATION}<?other x?>${part('<si><t>a</t></si>', '<sst>')}`, ['a']],
    ['a comment before the items', part('<!-- note --><si><t>a</t></si>'), ['a']],
    ['a CDATA section', part('<si><t><![CDATA[<b>]]></t></si>'), ['<b>']],
    ['a document type', `<!DOCTYPE sst [<!ENTITY e "boom">]>${part('<si><t>&e;</t></si>')}`, DoctypeRefusal],
    ['a repeated attribute on the root', part('<si><t>a</t></si>', '<sst count="1" count="1">'), XmlError],
    ['an unquoted attribute on the root', part('<si><t>a</t></si>', '<sst count=1>'), XmlError],
    ['a second root', `${part('<si><t>a</t></si>')}<sst></sst>`, XmlError],
    ['text after the root', `${part('<si><t>a</t></si>')}tail`, XmlError],
    ['an unclosed root', `${DECLARATION}<sst><si><t>a</t></si>`, XmlError],
    ['a mismatched closing tag', part('<si><t>a</si></t>'), XmlError],
  ])('%s: left to the readers that go tag by tag', (_, xml, expected) => {
    const bytes = bytes_of(xml);
    expect(plain_shared_strings(decoded(bytes))).toBeNull();
    if (Array.isArray(expected)) expect(shared_strings_of(bytes)).toEqual(expected);
    else expect(() => shared_strings_of(bytes)).toThrow(expected);
  });

  it('reads invalid UTF-8 as the other readers do', () => {
    const head = bytes_of(part('<si><t>').slice(0, -'</sst>'.length));
    const tail = bytes_of('</t></si><si><t>ok</t></si></sst>');
    const bytes = new Uint8Array([...head, 0x61, 0xc3, 0xff, 0xe2, 0x82, ...tail]);
    expect(plain_shared_strings(decoded(bytes))).toEqual(['a\uFFFD\uFFFD\uFFFD', 'ok']);
    expect(shared_strings_of_bytes(bytes)).toEqual(['a\uFFFD\uFFFD\uFFFD', 'ok']);
  });
});
