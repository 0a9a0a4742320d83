import { describe, expect, it } from 'vitest';
import { DoctypeRefusal, XmlError, read_xml } from './xml_reader';

/** The reader's events as short texts: "<name a=1>", "</name>", and texts in quotes. */
function events(xml: string, attributes: string[] = [], stop_after?: string): string[] {
  const seen: string[] = [];
  read_xml(
    xml,
    {
      open: (name, read) => {
        const shown = attributes
          .map((attribute) => [attribute, read.get(attribute)] as const)
          .filter(([, value]) => value !== undefined)
          .map(([attribute, value]) => ` ${attribute}=${value}`);
        seen.push(`<${name}${shown.join('')}>`);
      },
      close: (name) => seen.push(`</${name}>`),
      text: (text) => seen.push(JSON.stringify(text)),
    },
    () => stop_after !== undefined && seen.at(-1) === stop_after,
  );
  return seen;
}

describe('the XML reader', () => {
  it.each<[string, string, string[], string[]]>([
    [
      'the five entities in text and attributes',
      '<a t="&lt;&amp;&quot;&apos;&gt;">x &lt; y &amp;&amp; z</a>',
      ['t'],
      ['<a t=<&"\'>>', '"x < y && z"', '</a>'],
    ],
    [
      'decimal and hexadecimal character references',
      '<a>&#65;&#x42;&#x1F600;&#233;&#x00E9;</a>',
      [],
      ['<a>', '"AB😀éé"', '</a>'],
    ],
    [
      'a CDATA section as it stands',
      '<a>x<![CDATA[<b>&amp; ]]]]>y</a>',
      [],
      ['<a>', '"x"', '"<b>&amp; ]]"', '"y"', '</a>'],
    ],
    [
      'attributes in either quote, each holding the other quote, and a ">"',
      `<a x='1"2' y="3'4" z = "5>6"/>`,
      ['x', 'y', 'z'],
      ['<a x=1"2 y=3\'4 z=5>6>', '</a>'],
    ],
    [
      'self-closing tags, with and without attributes',
      '<a><b/><c r="B2" s="1" /></a>',
      ['r', 's'],
      ['<a>', '<b>', '</b>', '<c r=B2 s=1>', '</c>', '</a>'],
    ],
    [
      'prefixes dropped from names, namespace declarations left out',
      '<x:a xmlns="m" xmlns:x="u" r:id="rId5"><x:b/></x:a>',
      ['id', 'xmlns', 'x'],
      ['<a id=rId5>', '<b>', '</b>', '</a>'],
    ],
    [
      'white space kept as written under xml:space',
      '<t xml:space="preserve">  a \n b </t>',
      ['space'],
      ['<t space=preserve>', '"  a \\n b "', '</t>'],
    ],
    [
      'a declaration, comments and processing instructions skipped',
      '<?xml version="1.0" encoding="UTF-8"?>\n<!-- about --><a><!-- x - y --><?pi data?>t</a>\n',
      [],
      ['<a>', '"t"', '</a>'],
    ],
    ['text outside every element that is only white space', ' \r\n<a/>\t ', [], ['<a>', '</a>']],
    ['an empty part', '', [], []],
  ])('reads %s', (_case, xml, attributes, expected) => {
    expect(events(xml, attributes)).toEqual(expected);
  });

  it.each([
    ['an entity XML does not define', '<a>&nbsp;</a>'],
    ['an entity without its semicolon', '<a>fish &amp chips</a>'],
    ['a reference to NUL', '<a>&#0;</a>'],
    ['a reference to half a surrogate pair', '<a>&#xD800;</a>'],
    ['a reference past the last character', '<a>&#x110000;</a>'],
    ['a reference without digits', '<a>&#x;</a>'],
    ['a bad reference in an attribute nobody reads', '<a unused="&bogus;"/>'],
    ['a closing tag of another element', '<a><b></a></b>'],
    ['an element left open', '<a><b></b>'],
    ['a closing tag without an opening one', '<a></a></b>'],
    ['an unquoted attribute', '<a x=1/>'],
    ['an attribute without a value', '<a x/>'],
    ['attributes without white space between them', '<a x="1"y="2"/>'],
    ['a repeated attribute', '<a x="1" x="2"/>'],
    ['a "<" in an attribute', '<a x="1<2"/>'],
    ['an unescaped "<" in text', '<a>1 < 2</a>'],
    ['text after the root element', '<a/>x'],
    ['a second root element', '<a/><b/>'],
    ['a comment holding "--"', '<a><!-- x -- y --></a>'],
    ['a CDATA section outside the root', '<![CDATA[x]]><a/>'],
    ['a tag cut short', '<a><b x="1"'],
    ['an unclosed CDATA section', '<a><![CDATA[x</a>'],
  ])('refuses %s', (_case, xml) => {
    expect(() => events(xml)).toThrow(XmlError);
  });

  it('refuses a document type declaration apart from other faults', () => {
    expect(() => events('<!DOCTYPE a [<!ENTITY big "x">]><a>&big;</a>')).toThrow(DoctypeRefusal);
  });

  it('stops after the closing tag where it is asked to, reading nothing after it', () => {
    expect(events('<a><b>1</b><b>2</b><broken></a>', [], '</b>')).toEqual(['<a>', '<b>', '"1"', '</b>']);
  });
});
