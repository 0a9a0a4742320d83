// Reads a workbook part straight from its UTF-8 bytes, without decoding the part first, when it
// is in the form spreadsheet programs write: a declaration, elements and attributes with ASCII
// names, and no references, comments, CDATA, document types or processing instructions inside
// the root. The reader checks what makes such a part well-formed (tag nesting, one root, no text
// outside it, no repeated attribute) and hands each tag and text on as places in the bytes. A
// part in any other form, or one that is not well-formed, stops the reading, and the caller reads
// it with the XML reader, which decides on it.
//
// A part may also be read as it is inflated (see `XmlBytesStream`): the reading goes on window by
// window, each cut where a tag starts, so that every tag and text lies whole in one window.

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
// The character codes of a short text being made, one list for each length up to 24: a text is
// made from its list without making a view or a list for it.
const SHORT_TEXT = 24;
const code_lists = Array.from({ length: SHORT_TEXT + 1 }, (_, length) => new Array<number>(length).fill(0));

/** The text of bytes from `start` to `end`, short ASCII read directly, anything else decoded as UTF-8. */
export function text_of(bytes: Uint8Array, start: number, end: number): string {
  const length = end - start;
  if (length > SHORT_TEXT) return utf8.decode(bytes.subarray(start, end));
  const codes = code_lists[length];
  for (let i = start; i < end; i += 1) {
    if (bytes[i] >= 0x80) return utf8.decode(bytes.subarray(start, end));
    codes[i - start] = bytes[i];
  }
  return String.fromCharCode.apply(null, codes);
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
  /**
   * Asked after each tag inside the root, with the place after it: the handler may read what
   * follows itself, when that is balanced content it hands itself the same calls for. Answers the
   * place the reading goes on from (`at` when the handler read nothing), or -1 to end the reading.
   */
  follow(at: number): number;
}

/** A handler of a part read window by window: its places are those of the window being read. */
export interface XmlBytesWindowHandler extends XmlBytesHandler {
  /** The window whose places the calls that follow give, until the next one. */
  read_window(bytes: Uint8Array): void;
  /** Whether the handler keeps no place of the window just read: the next one does not hold them. */
  may_move_on(): boolean;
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
    const scanner = new ByteScanner(names, handler);
    scanner.scan(bytes, 0, true);
    return true;
  } catch (error) {
    if (error instanceof NotCommonForm) return false;
    throw error;
  }
}

/** The bytes that open the tag at a window's cut, such as `<row`: a tag at which a reader may stop. */
function opens_cut_tag(bytes: Uint8Array, at: number, cut_tag: Uint8Array): boolean {
  for (let k = 0; k < cut_tag.length; k += 1) if (bytes[at + k] !== cut_tag[k]) return false;
  const next = bytes[at + cut_tag.length];
  return next === SPACE || next === GT || next === SLASH || is_space(next);
}

/**
 * A part read as its bytes come, chunk by chunk, with the same calls as `read_xml_bytes` makes for
 * it whole. The bytes gather in one window that is reused; once the window holds a tag named by
 * `cut_tag` after what was read, everything before the last such tag is read, and the window goes
 * on from that tag with the names of the open elements before it. A tag has no "<" inside it in the
 * common form, so every tag and text before a cut lies whole in the window; what a cut splits is
 * not in the common form, as in the whole part. A handler that keeps places across a cut stops the
 * reading, as does a part not in the common form: the caller then reads the part whole.
 */
export class XmlBytesStream {
  private window = new Uint8Array(1 << 16);
  private filled = 0;
  // Where the reading goes on in the window (before it: the open elements' names).
  private from = 0;
  private state: 'reading' | 'ended' | 'left' = 'reading';
  private readonly scanner: ByteScanner;
  private readonly cut_tag: Uint8Array;

  constructor(
    names: readonly string[],
    private readonly handler: XmlBytesWindowHandler,
    cut_tag: string,
  ) {
    this.scanner = new ByteScanner(names, handler);
    this.cut_tag = Uint8Array.from(`<${cut_tag}`, (c) => c.charCodeAt(0));
  }

  /** Reads on with the next bytes of the part; false once the reading has ended or left the part. */
  take(chunk: Uint8Array): boolean {
    if (this.state !== 'reading') return false;
    this.append(chunk);
    const cut = this.last_cut();
    if (cut > this.from) {
      this.read(this.window.subarray(0, cut), false);
      if (this.state === 'reading') this.move_on(cut);
    }
    return this.state === 'reading';
  }

  /** The part has ended: true when it was read (to its end, or until the handler ended the reading). */
  end(): boolean {
    if (this.state === 'reading') this.read(this.window.subarray(0, this.filled), true);
    this.window = EMPTY_WINDOW;
    return this.state === 'ended';
  }

  private read(bytes: Uint8Array, last: boolean): void {
    try {
      this.handler.read_window(bytes);
      const finished = this.scanner.scan(bytes, this.from, last);
      if (finished || last) this.state = 'ended';
      else if (!this.handler.may_move_on()) this.state = 'left';
    } catch (error) {
      if (!(error instanceof NotCommonForm)) throw error;
      this.state = 'left';
    }
  }

  private append(chunk: Uint8Array): void {
    const needed = this.filled + chunk.byteLength;
    if (needed > this.window.length) {
      const larger = new Uint8Array(Math.max(needed, this.window.length * 2));
      larger.set(this.window.subarray(0, this.filled));
      this.window = larger;
    }
    this.window.set(chunk, this.filled);
    this.filled = needed;
  }

  /** The place of the last cut tag after where the reading goes on; 0 when there is none. */
  private last_cut(): number {
    const { window, cut_tag } = this;
    for (let at = this.filled - cut_tag.length - 1; at > this.from; at -= 1) {
      if (window[at] === LT && opens_cut_tag(window, at, cut_tag)) return at;
    }
    return 0;
  }

  /** The window from `cut` on, after the names of the elements open there. */
  private move_on(cut: number): void {
    const names = this.scanner.open_names();
    this.window.copyWithin(names.length, cut, this.filled);
    this.window.set(names, 0);
    this.scanner.names_moved();
    this.filled = names.length + this.filled - cut;
    this.from = names.length;
  }
}

const EMPTY_WINDOW = new Uint8Array(0);

/**
 * One reading of a part's bytes. The loop over the part is short and each kind of tag is read by a
 * method of its own: an engine optimizes small methods soon after a reader starts, where one large
 * loop would run slowly until it is optimized whole.
 */
class ByteScanner {
  private bytes: Uint8Array = EMPTY_WINDOW;
  private length = 0;
  // The open elements: where each name starts and ends, and which element it is.
  private readonly open_start: number[] = [];
  private readonly open_end: number[] = [];
  private readonly open_element: number[] = [];
  private depth = 0;
  private seen_root = false;
  // The next "&" and "<" at or after the place last asked about (places only move forward).
  private next_ampersand = -1;
  private next_lt = -1;
  // The names of the tag's attributes (where each starts and ends), to refuse a repeated one.
  private readonly attribute_names: number[] = [];
  private attribute_count = 0;
  // Where the local part of the name last read starts.
  private local = 0;
  // Whether the last window ended where the handler last read on from after a tag.
  private follow_at_start = false;

  constructor(
    private readonly names: readonly string[],
    private readonly handler: XmlBytesHandler,
  ) {}

  /**
   * Reads `bytes` from `from` to their end, going on from where the last window left off (the
   * first window from the part's start); `last` when the part ends with them. Answers true when
   * the handler ended the reading.
   */
  scan(bytes: Uint8Array, from: number, last: boolean): boolean {
    const { length } = bytes;
    const handler = this.handler;
    this.bytes = bytes;
    this.length = length;
    this.next_ampersand = this.next_lt = -1;
    let at = from;
    if (at === 0 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) at = 3; // a byte order mark
    // The last window ended right after a tag, where the handler could not read on: it reads on
    // from this window's start, as it would have over the part whole.
    let followed = -1;
    if (this.follow_at_start && this.depth > 0) {
      at = followed = handler.follow(at);
      if (at < 0) return true;
    }
    while (at < length) {
      const start = this.lt_from(at);
      if (start > at) this.text(at, start);
      if (start >= length) break;
      const code = bytes[start + 1];
      if (code === SLASH) {
        at = this.closing_tag(start);
        if (handler.stopped()) return true;
      } else if (code === QUESTION) {
        at = this.declaration(start);
      } else if (code === BANG) {
        give_up();
      } else {
        at = this.opening_tag(start);
        if (at < 0) return true;
      }
      if (this.depth > 0) {
        at = followed = handler.follow(at);
        if (at < 0) return true;
      }
    }
    if (last && this.depth > 0) give_up();
    this.follow_at_start = followed === length;
    return false;
  }

  /** The names of the open elements, one after another, for the next window to start with. */
  open_names(): Uint8Array {
    let length = 0;
    for (let d = 0; d < this.depth; d += 1) length += this.open_end[d] - this.open_start[d];
    const names = new Uint8Array(length);
    let at = 0;
    for (let d = 0; d < this.depth; d += 1) {
      names.set(this.bytes.subarray(this.open_start[d], this.open_end[d]), at);
      at += this.open_end[d] - this.open_start[d];
    }
    return names;
  }

  /** The open elements' names now start the next window, in the order of `open_names`. */
  names_moved(): void {
    let at = 0;
    for (let d = 0; d < this.depth; d += 1) {
      const length = this.open_end[d] - this.open_start[d];
      this.open_start[d] = at;
      this.open_end[d] = at + length;
      at += length;
    }
  }

  private ampersand_from(from: number): number {
    if (this.next_ampersand < from) {
      const found = this.bytes.indexOf(AMPERSAND, from);
      this.next_ampersand = found < 0 ? this.length : found;
    }
    return this.next_ampersand;
  }

  // Tags stand a few bytes apart: a loop finds the next one sooner than a call to `indexOf`.
  private lt_from(from: number): number {
    if (this.next_lt < from) {
      const { bytes, length } = this;
      let i = from;
      while (i < length && bytes[i] !== LT) i += 1;
      this.next_lt = i;
    }
    return this.next_lt;
  }

  /** Text from `at` to the tag at `start`: white space only outside the root, no reference inside it. */
  private text(at: number, start: number): void {
    if (this.depth === 0) {
      for (let i = at; i < start; i += 1) if (!is_space(this.bytes[i])) give_up();
    } else {
      if (this.ampersand_from(at) < start) give_up();
      this.handler.text(at, start);
    }
  }

  /** A closing tag: the name of the element open last, then spaces and ">". Answers the place after it. */
  private closing_tag(start: number): number {
    const { bytes, length } = this;
    if (this.depth === 0) give_up();
    this.depth -= 1;
    const name = this.open_start[this.depth];
    const name_length = this.open_end[this.depth] - name;
    let i = start + 2;
    for (let k = 0; k < name_length; k += 1) if (bytes[i + k] !== bytes[name + k]) give_up();
    i += name_length;
    if (NAME_CLASS[bytes[i]] !== 0) give_up();
    while (i < length && is_space(bytes[i])) i += 1;
    if (bytes[i] !== GT) give_up();
    this.handler.close(this.open_element[this.depth]);
    return i + 1;
  }

  /** Only the declaration before the root element. Answers the place after it. */
  private declaration(start: number): number {
    const bytes = this.bytes;
    if (this.seen_root) give_up();
    let end = start + 2;
    for (;;) {
      end = bytes.indexOf(QUESTION, end);
      if (end < 0) give_up();
      if (bytes[end + 1] === GT) break;
      end += 1;
    }
    return end + 2;
  }

  /**
   * The name that starts at `i` (its first character checked by the caller): answers where it ends,
   * and notes in `local` where its local part starts, after a prefix and colon.
   */
  private name_from(i: number): number {
    const bytes = this.bytes;
    this.local = i;
    while ((NAME_CLASS[bytes[i]] & MAY_FOLLOW) !== 0) {
      if (bytes[i] === COLON) this.local = i + 1;
      i += 1;
    }
    if (bytes[i] >= 0x80) give_up();
    return i;
  }

  /**
   * An opening tag: its name, its attributes, then ">" or "/>". Answers the place after it, or -1
   * when the handler stopped the reading at a self-closing root.
   */
  private opening_tag(start: number): number {
    const { bytes, length, handler } = this;
    let i = start + 1;
    if ((NAME_CLASS[bytes[i]] & MAY_START) === 0) give_up();
    const name_end = this.name_from(i);
    const local = this.local;
    i = name_end;
    if (this.depth === 0) {
      if (this.seen_root) give_up();
      this.seen_root = true;
    }
    const element = element_of(this.names, bytes, local, name_end);
    handler.open_tag(element);
    this.attribute_count = 0;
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
      i = this.attribute(i);
    }
    handler.opened(element);
    if (self_closing) {
      handler.close(element);
      if (this.depth === 0 && handler.stopped()) return -1;
    } else {
      this.open_start[this.depth] = start + 1;
      this.open_end[this.depth] = name_end;
      this.open_element[this.depth] = element;
      this.depth += 1;
    }
    return i;
  }

  /** An attribute whose name starts at `i`: its name, "=" and its quoted value. Answers the place after it. */
  private attribute(i: number): number {
    const { bytes, length } = this;
    const attribute_start = i;
    const attribute_end = this.name_from(i);
    const attribute_local = this.local;
    i = attribute_end;
    while (i < length && is_space(bytes[i])) i += 1;
    if (bytes[i] !== EQUALS) give_up();
    i += 1;
    while (i < length && is_space(bytes[i])) i += 1;
    const quote = bytes[i];
    if (quote !== QUOTE && quote !== APOSTROPHE) give_up();
    const value = i + 1;
    let value_end = value;
    while (value_end < length && bytes[value_end] !== quote) value_end += 1;
    if (value_end >= length || this.lt_from(value) < value_end || this.ampersand_from(value) < value_end) give_up();
    this.note_attribute_name(attribute_start, attribute_end);
    if (!is_namespace_declaration(bytes, attribute_start, attribute_end))
      this.handler.attribute(attribute_local, attribute_end, value, value_end);
    return value_end + 1;
  }

  /** Notes the name of an attribute of the tag; a repeated one is for the XML reader to refuse. */
  private note_attribute_name(start: number, end: number): void {
    const { bytes, attribute_names } = this;
    for (let k = 0; k < this.attribute_count * 2; k += 2) {
      const other = attribute_names[k];
      if (attribute_names[k + 1] - other !== end - start) continue;
      let same = true;
      for (let m = 0; m < end - start && same; m += 1) same = bytes[other + m] === bytes[start + m];
      if (same) give_up();
    }
    attribute_names[this.attribute_count * 2] = start;
    attribute_names[this.attribute_count * 2 + 1] = end;
    this.attribute_count += 1;
  }
}
