// Reads a workbook part straight from its UTF-8 bytes, without decoding the part first, when it
// is in the form spreadsheet programs write: a declaration, elements and attributes with ASCII
// names, and no references, comments, CDATA, document types or processing instructions inside
// the root. The reader checks what makes such a part well-formed (tag nesting, one root, no text
// outside it, no repeated attribute) and hands each tag and text on as places in the bytes. A
// part in any other form, or one that is not well-formed, stops the reading, and the caller reads
// it with the XML reader, which decides on it.

const TAB = 0x09;
const LF = 0x0a;
const CR = 0x0d;
const SPACE = 0x20;
const BANG = 0x21;
const QUOTE = 0x22;
const AMPERSAND = 0x26;
const APOSTROPHE = 0x27;
const SLASH = 0x2f;
const COLON = 0x3a;
const LT = 0x3c;
const EQUALS = 0x3d;
const GT = 0x3e;
const QUESTION = 0x3f;

// What each ASCII byte may be in a name: letters, "_" and ":" may start one, digits, "-" and "."
// may only follow. Names with other characters are left to the XML reader.
const MAY_START = 1;
const MAY_FOLLOW = 2;
const NAME_CLASS = new Uint8Array(256);
for (let code = 0; code < 128; code += 1) {
  const letter = (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f || code === COLON;
  const follower = (code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2e;
  NAME_CLASS[code] = letter ? MAY_START | MAY_FOLLOW : follower ? MAY_FOLLOW : 0;
}

const is_space = (code: number) => code === SPACE || code === LF || code === TAB || code === CR;

// A text that starts with U+FEFF keeps it: only the part's own byte order mark is left out.
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
// The character codes of a short text being made.
const codes = new Uint16Array(24);

/** The text of bytes from `start` to `end`, short ASCII read directly, anything else decoded as UTF-8. */
export function text_of(bytes: Uint8Array, start: number, end: number): string {
  const length = end - start;
  if (length > 24) return utf8.decode(bytes.subarray(start, end));
  for (let i = start; i < end; i += 1) {
    if (bytes[i] >= 0x80) return utf8.decode(bytes.subarray(start, end));
    codes[i - start] = bytes[i];
  }
  return String.fromCharCode.apply(null, codes.subarray(0, length) as unknown as number[]);
}

/** The part's bytes decoded in one call, a byte order mark at its start kept. */
export function part_text(bytes: Uint8Array): string {
  return utf8.decode(bytes);
}

/**
 * The bytes decoded (`text`, when the caller has decoded them with `part_text`) when each
 * character took one byte (then a place in the bytes is the same place in the text, and a text is
 * a slice of it); null when some took more.
 */
export function one_byte_text(bytes: Uint8Array, text = part_text(bytes)): string | null {
  return text.length === bytes.length ? text : null;
}

/** Whether the bytes from `start` to `end` spell `text` (ASCII). */
export function bytes_are(bytes: Uint8Array, start: number, end: number, text: string): boolean {
  if (text.length !== end - start) return false;
  for (let i = 0; i < text.length; i += 1) if (bytes[start + i] !== text.charCodeAt(i)) return false;
  return true;
}

/** `xmlns` or `xmlns:` and a prefix: a namespace declaration, no data of the part. */
function is_namespace_declaration(bytes: Uint8Array, start: number, end: number): boolean {
  if (end - start < 5) return false;
  for (let i = 0; i < 5; i += 1) if (bytes[start + i] !== 'xmlns'.charCodeAt(i)) return false;
  return end === start + 5 || bytes[start + 5] === COLON;
}

/** Why the reading from bytes stopped: the part is left to the XML reader. */
class NotCommonForm extends Error {}

/** Stops the reading from bytes: the XML reader reads the part instead. */
export function give_up(): never {
  throw new NotCommonForm();
}

/** What a reader of one kind of part does with its tags and texts, given as places in the bytes. */
export interface XmlBytesHandler {
  /**
   * An opening tag, by the element its local name is (its place in the reader's names, from 1;
   * 0 for any other name). Its attributes follow, then `opened`; a self-closing tag is closed
   * right after.
   */
  open_tag(element: number): void;
  /** An attribute of the tag being opened (namespace declarations are left out), by local name. */
  attribute(local: number, local_end: number, value: number, value_end: number): void;
  /** The tag being opened has all its attributes. */
  opened(element: number): void;
  close(element: number): void;
  /** Text inside the root element, between two tags; it holds no reference. */
  text(start: number, end: number): void;
  /** Asked after each closing tag: true ends the reading there, without checking the rest. */
  stopped(): boolean;
}

/** The element a local name is: its place in `names` from 1, or 0. */
function element_of(names: readonly string[], bytes: Uint8Array, start: number, end: number): number {
  for (let k = 0; k < names.length; k += 1) if (bytes_are(bytes, start, end, names[k])) return k + 1;
  return 0;
}

/**
 * Reads the part's bytes, handing its tags and texts to `handler`, the elements named by their
 * local names in `names`. False when the part is not in the common form (or not well-formed),
 * or the handler gave up on it: the XML reader must read it then.
 */
export function read_xml_bytes(bytes: Uint8Array, names: readonly string[], handler: XmlBytesHandler): boolean {
  try {
    scan(bytes, names, handler);
    return true;
  } catch (error) {
    if (error instanceof NotCommonForm) return false;
    throw error;
  }
}

function scan(bytes: Uint8Array, names: readonly string[], handler: XmlBytesHandler): void {
  const length = bytes.length;
  // The open elements: where each name starts and ends, and which element it is.
  const open_start: number[] = [];
  const open_end: number[] = [];
  const open_element: number[] = [];
  let depth = 0;
  let seen_root = false;
  // The next "&" and "<" at or after the place last asked about (places only move forward).
  let next_ampersand = -1;
  let next_lt = -1;
  const ampersand_from = (from: number) => {
    if (next_ampersand < from) {
      const found = bytes.indexOf(AMPERSAND, from);
      next_ampersand = found < 0 ? length : found;
    }
    return next_ampersand;
  };
  // Tags stand a few bytes apart: a loop finds the next one sooner than a call to `indexOf`.
  const lt_from = (from: number) => {
    if (next_lt < from) {
      let i = from;
      while (i < length && bytes[i] !== LT) i += 1;
      next_lt = i;
    }
    return next_lt;
  };
  // The names of the tag's attributes (where each starts and ends), to refuse a repeated one.
  const attribute_names: number[] = [];
  let attribute_count = 0;

  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0; // a byte order mark
  while (at < length) {
    const start = lt_from(at);
    if (start > at) {
      if (depth === 0) {
        for (let i = at; i < start; i += 1) if (!is_space(bytes[i])) give_up();
      } else {
        if (ampersand_from(at) < start) give_up();
        handler.text(at, start);
      }
    }
    if (start >= length) break;
    const code = bytes[start + 1];
    if (code === SLASH) {
      // A closing tag: the name of the element open last, then spaces and ">".
      if (depth === 0) give_up();
      depth -= 1;
      const name = open_start[depth];
      const name_length = open_end[depth] - name;
      let i = start + 2;
      for (let k = 0; k < name_length; k += 1) if (bytes[i + k] !== bytes[name + k]) give_up();
      i += name_length;
      if (NAME_CLASS[bytes[i]] !== 0) give_up();
      while (i < length && is_space(bytes[i])) i += 1;
      if (bytes[i] !== GT) give_up();
      handler.close(open_element[depth]);
      at = i + 1;
      if (handler.stopped()) return;
      continue;
    }
    if (code === QUESTION) {
      // Only the declaration before the root element.
      if (seen_root) give_up();
      let end = start + 2;
      for (;;) {
        end = bytes.indexOf(QUESTION, end);
        if (end < 0) give_up();
        if (bytes[end + 1] === GT) break;
        end += 1;
      }
      at = end + 2;
      continue;
    }
    if (code === BANG) give_up();
    // An opening tag: its name, its attributes, then ">" or "/>".
    let i = start + 1;
    if ((NAME_CLASS[bytes[i]] & MAY_START) === 0) give_up();
    let local = i;
    while ((NAME_CLASS[bytes[i]] & MAY_FOLLOW) !== 0) {
      if (bytes[i] === COLON) local = i + 1;
      i += 1;
    }
    const name_end = i;
    if (bytes[i] >= 0x80) give_up();
    if (depth === 0) {
      if (seen_root) give_up();
      seen_root = true;
    }
    const element = element_of(names, bytes, local, name_end);
    handler.open_tag(element);
    attribute_count = 0;
    let self_closing = false;
    for (;;) {
      const before = i;
      while (i < length && is_space(bytes[i])) i += 1;
      const next = bytes[i];
      if (next === GT) {
        i += 1;
        break;
      }
      if (next === SLASH) {
        if (bytes[i + 1] !== GT) give_up();
        self_closing = true;
        i += 2;
        break;
      }
      if (i === before || (NAME_CLASS[next] & MAY_START) === 0) give_up();
      const attribute_start = i;
      let attribute_local = i;
      while ((NAME_CLASS[bytes[i]] & MAY_FOLLOW) !== 0) {
        if (bytes[i] === COLON) attribute_local = i + 1;
        i += 1;
      }
      const attribute_end = i;
      if (bytes[i] >= 0x80) give_up();
      while (i < length && is_space(bytes[i])) i += 1;
      if (bytes[i] !== EQUALS) give_up();
      i += 1;
      while (i < length && is_space(bytes[i])) i += 1;
      const quote = bytes[i];
      if (quote !== QUOTE && quote !== APOSTROPHE) give_up();
      const value = i + 1;
      let value_end = value;
      while (value_end < length && bytes[value_end] !== quote) value_end += 1;
      if (value_end >= length || lt_from(value) < value_end || ampersand_from(value) < value_end) give_up();
      i = value_end + 1;
      // A repeated attribute name is for the XML reader to refuse.
      for (let k = 0; k < attribute_count * 2; k += 2) {
        const other = attribute_names[k];
        if (attribute_names[k + 1] - other !== attribute_end - attribute_start) continue;
        let same = true;
        for (let m = 0; m < attribute_end - attribute_start && same; m += 1)
          same = bytes[other + m] === bytes[attribute_start + m];
        if (same) give_up();
      }
      attribute_names[attribute_count * 2] = attribute_start;
      attribute_names[attribute_count * 2 + 1] = attribute_end;
      attribute_count += 1;
      if (!is_namespace_declaration(bytes, attribute_start, attribute_end))
        handler.attribute(attribute_local, attribute_end, value, value_end);
    }
    handler.opened(element);
    if (self_closing) {
      handler.close(element);
      if (depth === 0 && handler.stopped()) return;
    } else {
      open_start[depth] = start + 1;
      open_end[depth] = name_end;
      open_element[depth] = element;
      depth += 1;
    }
    at = i;
  }
  if (depth > 0) give_up();
}
