// Text inside the PDF: plain printable ASCII (the standard font's own characters), escaped for
// a PDF string, and wrapped to the width of a page.

const PUNCTUATION: ReadonlyMap<string, string> = new Map([
  ...['\u2010', '\u2011', '\u2012', '\u2013', '\u2014', '\u2015', '\u2212'].map((dash): [string, string] => [
    dash,
    '-',
  ]),
  ['\u2018', "'"],
  ['\u2019', "'"],
  ['\u201c', '"'],
  ['\u201d', '"'],
  ['\u2026', '...'],
]);

/**
 * The text as printable ASCII, safe inside a PDF string: compatibility forms decomposed and
 * accents dropped ("Café" -> "Cafe", "⑴" -> "(1)"), dashes, curly quotes and the ellipsis
 * written plainly, every other character (one emoji, one code point) a single "?", and
 * "\", "(" and ")" escaped last.
 */
export function pdf_ascii_text(text: string): string {
  const decomposed = text.normalize('NFKD').replace(/[\u0300-\u036f]/g, '');
  let ascii = '';
  for (const character of decomposed) {
    const plain = PUNCTUATION.get(character);
    if (plain !== undefined) {
      ascii += plain;
      continue;
    }
    const code = character.codePointAt(0) ?? 0;
    ascii += code >= 0x20 && code <= 0x7e ? character : '?';
  }
  return ascii.replace(/[\\()]/g, (special) => `\\${special}`);
}

/** The width of a text line of the PDF, in characters. */
export const PDF_LINE_WIDTH = 88;

/** Characters counted as code points, so that an emoji counts once. */
function length_of(text: string): number {
  return [...text].length;
}

/**
 * The text's words (split at runs of white space) filled into lines of at most `width`
 * characters; a longer word stands alone on its line, whole. An empty text gives one empty line.
 */
export function wrap_pdf_text(text: string, width: number = PDF_LINE_WIDTH): string[] {
  const lines: string[] = [];
  let line = '';
  let line_length = 0;
  for (const word of text.split(/\s+/)) {
    if (word === '') continue;
    const word_length = length_of(word);
    if (line_length === 0) {
      line = word;
      line_length = word_length;
    } else if (line_length + 1 + word_length <= width) {
      line += ` ${word}`;
      line_length += 1 + word_length;
    } else {
      lines.push(line);
      line = word;
      line_length = word_length;
    }
  }
  lines.push(line);
  return lines;
}
