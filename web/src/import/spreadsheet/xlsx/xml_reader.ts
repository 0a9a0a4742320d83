// A strict XML reader for the parts of a workbook: one pass over the part's text that jumps
// from one markup character to the next instead of stepping through every character. Names
// lose their namespace prefix (`r:id` is `id`, `x:row` is `row`) and namespace declarations are
// not handed on as attributes; only the five predefined entities and character references
// are decoded; a document type declaration refuses the whole workbook, so no entity is ever
// expanded. Markup that is not well-formed fails with an `XmlError`.

export class DoctypeRefusal extends Error {}
/** A workbook part that cannot be read as it should be (broken XML, a missing part or string). */
export class UnreadablePartError extends Error {}
export class XmlError extends UnreadablePartError {}

/**
 * The attributes of the tag being opened, read by local name (`r:id` is `id`) with their
 * references decoded. Valid only during the `open` call that hands them over: the reader uses
 * one for every tag, so that a tag costs no object.
 */
export interface XmlAttributes {
  get(name: string): string | undefined;
}

export interface XmlHandlers {
  open?: (name: string, attributes: XmlAttributes) => void;
  close?: (name: string) => void;
  /** Character data inside the root element, entities decoded; CDATA sections come as they stand. */
  text?: (text: string) => void;
}

const GT = 0x3e; // >
const SLASH = 0x2f;
const BANG = 0x21;
const QUESTION = 0x3f;
const EQUALS = 0x3d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;
const COLON = 0x3a;

const is_space = (code: number) => code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;

// What each ASCII character may be in a name: letters, "_" and ":" may start one (and follow),
// digits, "-" and "." may only follow. Every character past ASCII counts as a letter.
const MAY_START = 1;
const MAY_FOLLOW = 2;
const NAME_CLASS = new Uint8Array(128);
for (let code = 0; code < 128; code += 1) {
  const letter = (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f || code === COLON;
  const follower = (code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2e;
  NAME_CLASS[code] = letter ? MAY_START | MAY_FOLLOW : follower ? MAY_FOLLOW : 0;
}

// (A position past the text reads NaN, which is neither.)
const is_name_start = (code: number) => code >= 0x80 || (NAME_CLASS[code] & MAY_START) !== 0;
const is_name_char = (code: number) => code >= 0x80 || (NAME_CLASS[code] & MAY_FOLLOW) !== 0;

/** Whether a character reference names a character that XML documents may hold. */
function is_xml_char(code: number): boolean {
  return (
    code === 0x9 ||
    code === 0xa ||
    code === 0xd ||
    (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0x10ffff)
  );
}

function reference_text(name: string): string {
  switch (name) {
    case 'lt':
      return '<';
    case 'gt':
      return '>';
    case 'amp':
      return '&';
    case 'quot':
      return '"';
    case 'apos':
      return "'";
  }
  const hex = /^#x([0-9A-Fa-f]{1,6})$/.exec(name);
  const decimal = hex ? null : /^#([0-9]{1,7})$/.exec(name);
  const code = hex ? parseInt(hex[1], 16) : decimal ? parseInt(decimal[1], 10) : -1;
  if (!is_xml_char(code)) throw new XmlError(`Invalid character entity: &${name};`);
  return String.fromCodePoint(code);
}

/** Text with its entity and character references replaced by the characters they stand for. */
export function decode_references(text: string): string {
  let at = text.indexOf('&');
  if (at < 0) return text;
  let decoded = '';
  let from = 0;
  while (at >= 0) {
    const end = text.indexOf(';', at + 1);
    if (end < 0 || end - at > 10) throw new XmlError('An entity reference is not closed.');
    decoded += text.slice(from, at) + reference_text(text.slice(at + 1, end));
    from = end + 1;
    at = text.indexOf('&', from);
  }
  return decoded + text.slice(from);
}

function same_text(source: string, a: number, b: number, length: number): boolean {
  for (let i = 0; i < length; i += 1) if (source.charCodeAt(a + i) !== source.charCodeAt(b + i)) return false;
  return true;
}

/** `xmlns` or `xmlns:` and a prefix. */
function is_namespace_declaration(source: string, start: number, end: number): boolean {
  if (!source.startsWith('xmlns', start)) return false;
  return end === start + 5 || source.charCodeAt(start + 5) === COLON;
}

// Each attribute of the open tag as five numbers: where its name starts, where its local name
// starts, where its name ends, and where its value starts and ends (inside the quotes).
const SPAN = 5;

class TagAttributes implements XmlAttributes {
  count = 0;
  readonly spans: number[] = [];
  /** Whether an attribute's value holds a reference to decode, by its position. */
  readonly references: boolean[] = [];

  constructor(private readonly source: string) {}

  get(name: string): string | undefined {
    const { source, spans } = this;
    // From the last, so that of two attributes with one local name the later one counts.
    for (let k = this.count - 1; k >= 0; k -= 1) {
      const at = k * SPAN;
      const local = spans[at + 1];
      if (spans[at + 2] - local !== name.length || !source.startsWith(name, local)) continue;
      const value = source.slice(spans[at + 3], spans[at + 4]);
      return this.references[k] ? decode_references(value) : value;
    }
    return undefined;
  }

  /** Notes an attribute; fails when the tag already has one of the same name. */
  add(name_start: number, local_start: number, name_end: number, value: number, value_end: number, reference: boolean) {
    const { source, spans } = this;
    const length = name_end - name_start;
    for (let k = 0; k < this.count; k += 1) {
      const at = k * SPAN;
      if (spans[at + 2] - spans[at] === length && same_text(source, spans[at], name_start, length)) {
        throw new XmlError(`The attribute ${source.slice(name_start, name_end)} is repeated.`);
      }
    }
    const at = this.count * SPAN;
    spans[at] = name_start;
    spans[at + 1] = local_start;
    spans[at + 2] = name_end;
    spans[at + 3] = value;
    spans[at + 4] = value_end;
    this.references[this.count] = reference;
    this.count += 1;
  }
}

// The names of a part's elements, each made a text once: a part uses a few names many times.
const MOST_NAMES_KEPT = 64;

class ElementNames {
  private readonly names: string[] = [];
  private readonly locals: string[] = [];

  constructor(private readonly source: string) {}

  /** The index of the name written from `start` to `end`. */
  find(start: number, end: number): number {
    const { names, source } = this;
    const length = end - start;
    for (let i = 0; i < names.length; i += 1) {
      if (names[i].length === length && source.startsWith(names[i], start)) return i;
    }
    const name = source.slice(start, end);
    const colon = name.indexOf(':');
    if (names.length === MOST_NAMES_KEPT) {
      names.pop();
      this.locals.pop();
    }
    names.push(name);
    this.locals.push(colon < 0 ? name : name.slice(colon + 1));
    return names.length - 1;
  }

  name(index: number): string {
    return this.names[index];
  }

  local(index: number): string {
    return this.locals[index];
  }
}

class XmlReader {
  private readonly length: number;
  private readonly attributes: TagAttributes;
  private readonly names: ElementNames;
  /** The names of the elements open now, outermost first. */
  private readonly open_names: string[] = [];
  private seen_root = false;
  // The next "<" and "&" at or after the place last asked about: places only move forward, so
  // that finding them costs one pass over the whole text.
  private next_lt = -1;
  private next_ampersand = -1;

  constructor(
    private readonly source: string,
    private readonly handlers: XmlHandlers,
  ) {
    this.length = source.length;
    this.attributes = new TagAttributes(source);
    this.names = new ElementNames(source);
  }

  /** Reads the text; answers early (without checking the rest) once `stopped` answers true. */
  read(stopped: () => boolean): void {
    const { source, length } = this;
    let at = 0;
    while (at < length) {
      const start = source.indexOf('<', at);
      if (start < 0) {
        this.character_data(at, length);
        break;
      }
      if (start > at) this.character_data(at, start);
      const code = source.charCodeAt(start + 1);
      if (code === SLASH) {
        at = this.closing_tag(start);
        if (stopped()) return;
      } else if (code === QUESTION) {
        const end = source.indexOf('?>', start + 2);
        if (end < 0) fail('A processing instruction is not closed.');
        at = end + 2;
      } else if (code === BANG) {
        at = this.markup_declaration(start);
      } else {
        at = this.opening_tag(start);
        if (this.open_names.length === 0 && stopped()) return;
      }
    }
    const open = this.open_names;
    if (open.length > 0) fail(`The element ${open[open.length - 1]} is not closed.`);
  }

  private lt_at_or_after(from: number): number {
    if (this.next_lt < from) {
      const found = this.source.indexOf('<', from);
      this.next_lt = found < 0 ? this.length : found;
    }
    return this.next_lt;
  }

  private ampersand_at_or_after(from: number): number {
    if (this.next_ampersand < from) {
      const found = this.source.indexOf('&', from);
      this.next_ampersand = found < 0 ? this.length : found;
    }
    return this.next_ampersand;
  }

  private character_data(from: number, to: number): void {
    const { source } = this;
    if (this.open_names.length === 0) {
      for (let i = from; i < to; i += 1) {
        if (!is_space(source.charCodeAt(i))) fail('Text data outside of the root element.');
      }
      return;
    }
    const text = this.handlers.text;
    if (!text) return;
    const piece = source.slice(from, to);
    text(this.ampersand_at_or_after(from) < to ? decode_references(piece) : piece);
  }

  private markup_declaration(start: number): number {
    const { source } = this;
    if (source.startsWith('<!--', start)) {
      const end = source.indexOf('--', start + 4);
      if (end < 0 || source.charCodeAt(end + 2) !== GT) fail('A comment is malformed.');
      return end + 3;
    }
    if (source.startsWith('<![CDATA[', start)) {
      if (this.open_names.length === 0) fail('Character data outside of the root element.');
      const end = source.indexOf(']]>', start + 9);
      if (end < 0) fail('A CDATA section is not closed.');
      this.handlers.text?.(source.slice(start + 9, end));
      return end + 3;
    }
    if (source.startsWith('<!DOCTYPE', start)) throw new DoctypeRefusal('A workbook part declares a document type.');
    return fail('A markup declaration is not allowed here.');
  }

  private closing_tag(start: number): number {
    const { source, length } = this;
    const expected = this.open_names.pop();
    let end = start + 2;
    if (
      expected === undefined ||
      !source.startsWith(expected, end) ||
      is_name_char(source.charCodeAt(end + expected.length))
    ) {
      while (end < length && is_name_char(source.charCodeAt(end))) end += 1;
      return fail(`Unmatched closing tag: ${source.slice(start + 2, end)}`);
    }
    end += expected.length;
    while (end < length && is_space(source.charCodeAt(end))) end += 1;
    if (source.charCodeAt(end) !== GT) fail('A closing tag is malformed.');
    const close = this.handlers.close;
    if (close) {
      const colon = expected.indexOf(':');
      close(colon < 0 ? expected : expected.slice(colon + 1));
    }
    return end + 1;
  }

  private opening_tag(start: number): number {
    const { source, length, attributes } = this;
    let i = start + 1;
    if (!is_name_start(source.charCodeAt(i))) fail('A "<" is not escaped.');
    while (i < length && is_name_char(source.charCodeAt(i))) i += 1;
    const index = this.names.find(start + 1, i);
    if (this.open_names.length === 0) {
      if (this.seen_root) fail('A part has more than one root element.');
      this.seen_root = true;
    }
    attributes.count = 0;
    let self_closing = false;
    for (;;) {
      const before = i;
      while (i < length && is_space(source.charCodeAt(i))) i += 1;
      const code = source.charCodeAt(i);
      if (code === GT) {
        i += 1;
        break;
      }
      if (code === SLASH) {
        if (source.charCodeAt(i + 1) !== GT) fail('A tag is malformed.');
        self_closing = true;
        i += 2;
        break;
      }
      if (i === before || !is_name_start(code)) fail(`The tag ${this.names.name(index)} is malformed.`);
      const name_start = i;
      let local_start = i;
      while (i < length) {
        const next = source.charCodeAt(i);
        if (!is_name_char(next)) break;
        i += 1;
        if (next === COLON) local_start = i;
      }
      const name_end = i;
      while (i < length && is_space(source.charCodeAt(i))) i += 1;
      if (source.charCodeAt(i) !== EQUALS) fail(`An attribute of the tag ${this.names.name(index)} has no value.`);
      i += 1;
      while (i < length && is_space(source.charCodeAt(i))) i += 1;
      const quote = source.charCodeAt(i);
      if (quote !== QUOTE && quote !== APOSTROPHE)
        fail(`An attribute of the tag ${this.names.name(index)} is not quoted.`);
      const value = i + 1;
      const value_end = source.indexOf(quote === QUOTE ? '"' : "'", value);
      if (value_end < 0) fail(`An attribute of the tag ${this.names.name(index)} is not closed.`);
      i = value_end + 1;
      if (this.lt_at_or_after(value) < value_end)
        fail(`An attribute of the tag ${this.names.name(index)} holds a "<".`);
      const reference = this.ampersand_at_or_after(value) < value_end;
      // A reference that does not decode makes the tag malformed, whether or not it is read.
      if (reference) decode_references(source.slice(value, value_end));
      // Namespace declarations are no data of the part.
      if (!is_namespace_declaration(source, name_start, name_end)) {
        attributes.add(name_start, local_start, name_end, value, value_end, reference);
      }
    }
    const local = this.names.local(index);
    this.handlers.open?.(local, attributes);
    if (self_closing) this.handlers.close?.(local);
    else this.open_names.push(this.names.name(index));
    return i;
  }
}

function fail(message: string): never {
  throw new XmlError(message);
}

/**
 * Reads the whole text of one part, calling the handlers in document order. `stopped` is asked
 * after each closing tag; once it answers true the reader stops where it is, without checking
 * the rest.
 */
export function read_xml(source: string, handlers: XmlHandlers, stopped: () => boolean = () => false): void {
  new XmlReader(source, handlers).read(stopped);
}
