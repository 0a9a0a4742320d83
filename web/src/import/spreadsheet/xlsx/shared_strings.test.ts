import { describe, expect, it } from 'vitest';
import { shared_strings_of, shared_strings_of_bytes, shared_strings_of_text } from './shared_strings';
import { DoctypeRefusal, XmlError } from './xml_reader';

const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"';
const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n';
const part = (items: string, root = `<sst ${NS} count="9" uniqueCount="9">`) => `${DECLARATION}${root}${items}</sst>`;
const bytes_of = (text: string) => new TextEncoder().encode(text);

describe('shared strings read from their bytes', () => {
  it.each<[string, string, string[]]>([
    ['plain items', part('<si><t>Bolt</t></si><si><t>Nut</t></si>'), ['Bolt', 'Nut']],
    ['an empty item and an empty text', part('<si/><si><t/></si><si><t></t></si>'), ['', '', '']],
    [
      'rich runs joined, their properties left out',
      part('<si><r><rPr><b/><sz val="11"/></rPr><t>Red </t></r><r><t>bolt</t></r></si>'),
      ['Red bolt'],
    ],
    [
      'phonetic runs left out, also after the text',
      part('<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh><phoneticPr fontId="1"/></si>'),
      ['漢字'],
    ],
    [
      'spaces and line breaks kept as they stand',
      part('<si><t xml:space="preserve">  two  \r\n lines </t></si><si><t>\n</t></si>'),
      ['  two  \r\n lines ', '\n'],
    ],
    ['escapes decoded', part('<si><t>a_x000D__x000a_b_x00_c_x005F_x0041_</t></si>'), ['a\r\nb_x00_c_x0041_']],
    ['an escape split across runs', part('<si><r><t>_x00</t></r><r><t>41_</t></r></si>'), ['A']],
    [
      'text of every length and script, and a leading U+FEFF kept',
      part(`<si><t>${'é'.repeat(30)}</t></si><si><t>\uFEFFmark</t></si><si><t>😀 ${'x'.repeat(40)}</t></si>`),
      ['é'.repeat(30), '\uFEFFmark', `😀 ${'x'.repeat(40)}`],
    ],
    [
      'prefixed names, single quotes, spaces inside tags, a byte order mark',
      `\uFEFF<?xml version='1.0'?><x:sst xmlns:x='urn:x' count = '2' ><x:si ><x:t xml:space='preserve' >a </x:t ></x:si><x:si><x:r><x:t>b</x:t></x:r></x:si></x:sst >`,
      ['a ', 'b'],
    ],
    ['text outside t and si left out', part('<si>stray<t>kept</t>stray</si>loose'), ['kept']],
    ['a text inside an item nested in another', part('<si><t>a</t><si><t>b</t></si><t>c</t></si>'), ['b', '']],
    ['no items', part('', `<sst ${NS}>`), []],
    ['a self-closing root', `${DECLARATION}<sst ${NS}/>`, []],
  ])('%s: the same strings as the XML reader', (_, xml, expected) => {
    const bytes = bytes_of(xml);
    expect(shared_strings_of_bytes(bytes)).toEqual(expected);
    expect(shared_strings_of_text(new TextDecoder().decode(bytes))).toEqual(expected);
  });

  it.each<[string, string, string[] | typeof XmlError | typeof DoctypeRefusal]>([
    ['an entity', part('<si><t>Fish &amp; chips</t></si>'), ['Fish & chips']],
    ['a character reference', part('<si><t>&#x41;&#66;</t></si>'), ['AB']],
    ['a reference in an attribute', part('<si><t a="&lt;">x</t></si>'), ['x']],
    ['a CDATA section', part('<si><t><![CDATA[<b>]]></t></si>'), ['<b>']],
    ['a comment', part('<si><!-- note --><t>x</t></si>'), ['x']],
    ['a processing instruction inside the root', part('<?pi x?><si><t>x</t></si>'), ['x']],
    ['a non-ASCII name', part('<si><t>x</t><é/></si>'), ['x']],
    ['a document type', `<!DOCTYPE sst [<!ENTITY e "boom">]>${part('<si><t>&e;</t></si>')}`, DoctypeRefusal],
    ['an unclosed element', `${DECLARATION}<sst><si><t>x</t></si>`, XmlError],
    ['a mismatched closing tag', part('<si><t>x</si></t>'), XmlError],
    ['a repeated attribute', part('<si><t a="1" a="2">x</t></si>'), XmlError],
    ['a second root', `${part('')}<sst/>`, XmlError],
    ['text after the root', `${part('')}tail`, XmlError],
    ['an unquoted attribute', part('<si><t a=1>x</t></si>'), XmlError],
  ])('%s: left to the XML reader, which decides', (_, xml, expected) => {
    const bytes = bytes_of(xml);
    expect(shared_strings_of_bytes(bytes)).toBeNull();
    if (Array.isArray(expected)) expect(shared_strings_of(bytes)).toEqual(expected);
    else expect(() => shared_strings_of(bytes)).toThrow(expected);
  });

  it.each<[string, number[], string]>([
    ['a broken sequence among others', [0x61, 0xc3, 0xff, 0xe2, 0x82], 'a\uFFFD\uFFFD\uFFFD'],
    ['lone bad bytes, each one character', [0x61, 0xff, 0x62, 0x80], 'a\uFFFDb\uFFFD'],
  ])('reads invalid UTF-8 as the decoded part reads it: %s', (_, bad, expected) => {
    const head = bytes_of(part('<si><t>').slice(0, -'</sst>'.length));
    const tail = bytes_of('</t></si><si><t>ok</t></si></sst>');
    const bytes = new Uint8Array([...head, ...bad, ...tail]);
    const by_text = shared_strings_of_text(new TextDecoder().decode(bytes));
    expect(by_text).toEqual([expected, 'ok']);
    expect(shared_strings_of_bytes(bytes)).toEqual(by_text);
  });
});
