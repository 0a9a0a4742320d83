// The items of a shared strings part in the form spreadsheet programs write for texts without
// formatting, read straight from the part's bytes without the general tag reader. A plain item is
// `<si><t>` (or `<t xml:space="preserve">`), a text without "<" or "&", then `</t></si>`; the
// items stand back to back. Anything else (white space between items, rich runs, phonetic guides,
// other attributes, references, prefixes) is not plain, and the reading stops at the start of the
// first item that is not, for the general reader to go on from there. Each plain item gives the
// text the general reader gives it.
import { decode_escapes } from './cell_text';
import { bytes_are, text_of } from './xml_bytes';

const AMPERSAND = 0x26;
const SLASH = 0x2f;
const LT = 0x3c;
const GT = 0x3e;
const UNDERSCORE = 0x5f;
const LETTER_I = 0x69;
const LETTER_S = 0x73;
const LETTER_T = 0x74;

// The bytes of the shortest plain item, `<si><t></t></si>`.
const SHORTEST_ITEM = 16;
// What follows `<t` when the text keeps its spaces.
const PRESERVE = ' xml:space="preserve"';

/**
 * Reads the plain items that stand one after another from `at`, adding each one's text to
 * `strings`; `source` is the bytes decoded when each character took one byte (a text is then a
 * slice of it, and the next "<", "&" or "_" is found by the engine's own search), or null.
 * Answers the place after the last of them (`at` itself when the first is not plain).
 */
export function read_plain_items(bytes: Uint8Array, source: string | null, at: number, strings: string[]): number {
  const reader = new PlainItemReader(bytes, source, strings);
  for (;;) {
    const next = reader.item(at);
    if (next < 0) return at;
    at = next;
  }
}

class PlainItemReader {
  // The next "&" and "_" at or after the place last asked about (places only move forward).
  private next_ampersand = -1;
  private next_underscore = -1;

  constructor(
    private readonly bytes: Uint8Array,
    private readonly source: string | null,
    private readonly strings: string[],
  ) {}

  /** Adds the text of the plain item at `at`; answers the place after it, or -1 when it is not plain. */
  item(at: number): number {
    const bytes = this.bytes;
    if (at + SHORTEST_ITEM > bytes.length) return -1;
    if (bytes[at] !== LT || bytes[at + 1] !== LETTER_S || bytes[at + 2] !== LETTER_I || bytes[at + 3] !== GT) return -1;
    if (bytes[at + 4] !== LT || bytes[at + 5] !== LETTER_T) return -1;
    let start = at + 6;
    if (bytes[start] !== GT) {
      if (!preserve_at(bytes, start)) return -1;
      start += PRESERVE.length;
      if (bytes[start] !== GT) return -1;
    }
    start += 1;
    const end = this.source === null ? this.text_end(start) : this.source_text_end(start);
    if (
      end < 0 ||
      bytes[end + 1] !== SLASH ||
      bytes[end + 2] !== LETTER_T ||
      bytes[end + 3] !== GT ||
      bytes[end + 4] !== LT ||
      bytes[end + 5] !== SLASH ||
      bytes[end + 6] !== LETTER_S ||
      bytes[end + 7] !== LETTER_I ||
      bytes[end + 8] !== GT
    )
      return -1;
    const text = this.source === null ? text_of(bytes, start, end) : this.source.slice(start, end);
    this.strings.push(this.underscore_from(start) < end ? decode_escapes(text) : text);
    return end + 9;
  }

  /** Where the text from `start` ends (at a "<"), read byte by byte; -1 when it holds "&" or never ends. */
  private text_end(start: number): number {
    const { bytes } = this;
    const length = bytes.length;
    for (let end = start; end < length; end += 1) {
      const code = bytes[end];
      if (code === LT) return end;
      if (code === AMPERSAND) return -1;
    }
    return -1;
  }

  /** `text_end` found in the decoded bytes. */
  private source_text_end(start: number): number {
    const source = this.source as string;
    const end = source.indexOf('<', start);
    if (end < 0) return -1;
    if (this.next_ampersand < start) {
      const found = source.indexOf('&', start);
      this.next_ampersand = found < 0 ? source.length : found;
    }
    return this.next_ampersand < end ? -1 : end;
  }

  /** The next "_" at or after `from`. */
  private underscore_from(from: number): number {
    if (this.next_underscore < from) {
      const found = this.bytes.indexOf(UNDERSCORE, from);
      this.next_underscore = found < 0 ? this.bytes.length : found;
    }
    return this.next_underscore;
  }
}

/** Whether ` xml:space="preserve"` stands at `i`. */
function preserve_at(bytes: Uint8Array, i: number): boolean {
  return bytes_are(bytes, i, i + PRESERVE.length, PRESERVE);
}
