// The workbook's shared strings: each `si` item's text, its rich runs joined, phonetic guides left
// out, `_xHHHH_` escapes decoded. The plainest form of the part is read with native text
// operations (see `shared_strings_plain`), the common form straight from its bytes (see
// `xml_bytes`), its plain items by a reader of their own (see `shared_string_items_plain`); any
// other is decoded and read by the XML reader, which decides on it. A part kept as the chunks it
// was inflated in is read window by window (see `XmlBytesStream`), without joining them first.
import { decode_escapes } from './cell_text';
import { read_plain_items } from './shared_string_items_plain';
import { plain_shared_strings } from './shared_strings_plain';
import {
  XmlBytesStream,
  one_byte_text,
  part_text,
  read_xml_bytes,
  text_of,
  type XmlBytesWindowHandler,
} from './xml_bytes';
import { read_xml } from './xml_reader';

/** The shared strings of the part's bytes. */
export function shared_strings_of(bytes: Uint8Array): string[] {
  const text = part_text(bytes);
  return (
    plain_shared_strings(text) ??
    shared_strings_of_bytes(bytes, text) ??
    shared_strings_of_text(new TextDecoder('utf-8').decode(bytes))
  );
}

// The elements the reader acts on, by their local names.
const NAMES = ['si', 't', 'rPh', 'sst'];
const ITEM = 1; // si
const TEXT = 2; // t
const PHONETIC = 3; // rPh
const ROOT = 4; // sst

/**
 * The shared strings read from the part's bytes (`text` their decoding by `part_text`, when the
 * caller has it), or null when the XML reader must read them.
 */
export function shared_strings_of_bytes(bytes: Uint8Array, text?: string): string[] | null {
  const reader = new SharedStringBytes(bytes, text);
  return read_xml_bytes(bytes, NAMES, reader) ? reader.strings : null;
}

/**
 * The shared strings of a part from the chunks it was inflated in, read as `shared_strings_of_bytes`
 * reads them joined; null when they must be joined and read whole.
 */
export function shared_strings_of_chunks(chunks: readonly Uint8Array[]): string[] | null {
  const reader = new SharedStringBytes(EMPTY);
  const stream = new XmlBytesStream(NAMES, reader, 'si');
  for (const chunk of chunks) if (!stream.take(chunk)) break;
  return stream.end() ? reader.strings : null;
}

const EMPTY = new Uint8Array(0);

class SharedStringBytes implements XmlBytesWindowHandler {
  readonly strings: string[] = [];
  private in_item = false;
  private in_text = false;
  private phonetic = 0;
  // The item's text: while it is one piece, only where it stands (-1 before any).
  private piece_start = -1;
  private piece_end = -1;
  private joined = '';
  private pieces = 0;
  // Whether items may follow the tag just read: it opened the root or closed an item.
  private items_follow = false;

  // The part as text when its places are those of the bytes: slicing it is cheaper than decoding.
  // A window is never decoded: its texts are made from their bytes, which spares a copy of all the
  // markup around them in fresh memory (what most of a shared strings part is).
  private source: string | null;

  constructor(
    private bytes: Uint8Array,
    text?: string,
  ) {
    this.source = bytes.length === 0 ? null : one_byte_text(bytes, text);
  }

  read_window(bytes: Uint8Array): void {
    this.bytes = bytes;
    this.source = null;
  }

  may_move_on(): boolean {
    return !this.in_item; // an open item's text is a place in the window
  }

  private text_at(start: number, end: number): string {
    return this.source === null ? text_of(this.bytes, start, end) : this.source.slice(start, end);
  }

  open_tag(): void {
    this.items_follow = false;
  }

  attribute(): void {}

  opened(element: number): void {
    if (element === ROOT) {
      this.items_follow = true;
    } else if (element === ITEM) {
      this.in_item = true;
      this.pieces = 0;
      this.joined = '';
    } else if (element === PHONETIC) {
      this.phonetic += 1;
    } else if (element === TEXT && this.phonetic === 0) {
      this.in_text = true;
    }
  }

  close(element: number): void {
    this.items_follow = element === ITEM;
    if (element === ITEM) {
      this.strings.push(decode_escapes(this.item_text()));
      this.in_item = false;
      this.pieces = 0;
    } else if (element === PHONETIC) {
      this.phonetic -= 1;
    } else if (element === TEXT) {
      this.in_text = false;
    }
  }

  text(start: number, end: number): void {
    if (!this.in_text || !this.in_item) return;
    if (this.pieces === 0) {
      this.piece_start = start;
      this.piece_end = end;
    } else {
      if (this.pieces === 1) this.joined = this.text_at(this.piece_start, this.piece_end);
      this.joined += this.text_at(start, end);
    }
    this.pieces += 1;
  }

  stopped(): boolean {
    return false;
  }

  /**
   * Plain items read by their own reader leave the state as their tags and texts would: each one
   * adds its text, and no item or text is open after it. Inside a phonetic guide a text is left
   * out, so the items there go tag by tag.
   */
  follow(at: number): number {
    if (!this.items_follow || this.phonetic !== 0) return at;
    const next = read_plain_items(this.bytes, this.source, at, this.strings);
    if (next > at) {
      this.in_item = this.in_text = false;
      this.pieces = 0;
    }
    return next;
  }

  private item_text(): string {
    if (this.pieces === 0) return '';
    return this.pieces === 1 ? this.text_at(this.piece_start, this.piece_end) : this.joined;
  }
}

/** The shared strings read from the part's text by the XML reader. */
export function shared_strings_of_text(xml: string): string[] {
  const strings: string[] = [];
  let current: string | null = null;
  let in_text = false;
  let phonetic = 0;
  read_xml(xml, {
    open: (name) => {
      if (name === 'si') current = '';
      else if (name === 'rPh') phonetic += 1;
      else if (name === 't' && phonetic === 0) in_text = true;
    },
    close: (name) => {
      if (name === 'si') {
        strings.push(decode_escapes(current ?? ''));
        current = null;
      } else if (name === 'rPh') phonetic -= 1;
      else if (name === 't') in_text = false;
    },
    text: (text) => {
      if (in_text && current !== null) current += text;
    },
  });
  return strings;
}
