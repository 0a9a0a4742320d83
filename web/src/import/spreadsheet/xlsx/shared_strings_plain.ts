// The shared strings part in its plainest form, the one spreadsheet programs write for texts
// without formatting: a declaration, the root, and items that each hold one plain text (no
// references, rich runs, phonetic guides or white space between the items). Such a part is read
// with a few native text operations over the whole part instead of tag by tag, which a reader
// that has just started does many times faster. Any other form answers null, for the readers
// that go tag by tag.
import { decode_escapes } from './cell_text';

const SPACE = '[ \\t\\r\\n]';
// The declaration, then the root's opening tag with its attributes (well-formed names and quoted
// values without "<" or "&"), each attribute after white space.
const HEAD = new RegExp(
  `^${SPACE}*(?:<\\?xml[^?]*\\?>${SPACE}*)?<sst((?:${SPACE}+[A-Za-z_:][\\w:.-]*${SPACE}*=${SPACE}*(?:"[^"<&]*"|'[^'<&]*'))*)${SPACE}*>`,
);
const ATTRIBUTE_NAME = new RegExp(`${SPACE}+([^ \\t\\r\\n=]+)${SPACE}*=${SPACE}*(?:"[^"]*"|'[^']*')`, 'g');
const TAIL = new RegExp(`^</sst${SPACE}*>${SPACE}*$`);
const ITEM = /<si><t(?: xml:space="preserve")?>[^<&]*<\/t><\/si>/g;
const ITEM_START = /<si><t(?: xml:space="preserve")?>/g;
const ITEM_END = '</t></si>';

/** The shared strings of the part's decoded text when it is in the plainest form; null otherwise. */
export function plain_shared_strings(decoded: string): string[] | null {
  const text = decoded.charCodeAt(0) === 0xfeff ? decoded.slice(1) : decoded; // the part's byte order mark
  const head = HEAD.exec(text);
  if (!head) return null;
  const names = Array.from(head[1].matchAll(ATTRIBUTE_NAME), (match) => match[1]);
  if (new Set(names).size !== names.length) return null;
  const close = text.lastIndexOf('</sst');
  if (close < head[0].length || !TAIL.test(text.slice(close))) return null;
  const body = text.slice(head[0].length, close);
  if (body.replace(ITEM, '') !== '') return null;
  const strings = body.replace(ITEM_START, '').split(ITEM_END);
  strings.pop(); // after the last item
  return body.includes('_x') ? strings.map(decode_escapes) : strings;
}
