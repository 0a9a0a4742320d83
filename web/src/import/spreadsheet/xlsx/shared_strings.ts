// The workbook's shared strings: each `si` item's text, its rich runs joined, phonetic guides left
// out, `_xHHHH_` escapes decoded. The plainest form of the part is read with native text
// operations (see `shared_strings_plain`), the common form straight from its bytes (see
// `xml_bytes`); any other is decoded and read by the XML reader, which decides on it.
import { decode_escapes } from './cell_text';
import { plain_shared_strings } from './shared_strings_plain';
import { one_byte_text, part_text, read_xml_bytes, text_of, type XmlBytesHandler } from './xml_bytes';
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
const NAMES = ['si', 't', 'rPh'];
const ITEM = 1; // si
const TEXT = 2; // t
const PHONETIC = 3; // rPh

/**
 * The shared strings read from the part's bytes (`text` their decoding by `part_text`, when the
 * caller has it), or null when the XML reader must read them.
 */
export function shared_strings_of_bytes(bytes: Uint8Array, text?: string): string[] | null {
  const reader = new SharedStringBytes(bytes, text);
  return read_xml_bytes(bytes, NAMES, reader) ? reader.strings : null;
}

class SharedStringBytes implements XmlBytesHandler {
  readonly strings: string[] = [];
  private in_item = false;
  private in_text = false;
  private phonetic = 0;
  // The item's text: while it is one piece, only where it stands (-1 before any).
  private piece_start = -1;
  private piece_end = -1;
  private joined = '';
  private pieces = 0;

  // The part as text when its places are those of the bytes: slicing it is cheaper than decoding.
  private readonly source: string | null;

  constructor(
    private readonly bytes: Uint8Array,
    text?: string,
  ) {
    this.source = one_byte_text(bytes, text);
  }

  private text_at(start: number, end: number): string {
    return this.source === null ? text_of(this.bytes, start, end) : this.source.slice(start, end);
  }

  open_tag(): void {}

  attribute(): void {}

  opened(element: number): void {
    if (element === ITEM) {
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

  follow(at: number): number {
    return at;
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
