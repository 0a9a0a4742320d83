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

const LT = 0x3c; // <
const GT = 0x3e; // >
const SLASH = 0x2f;
const BANG = 0x21;
const QUESTION = 0x3f;
const EQUALS = 0x3d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;
const COLON = 0x3a;
const AMPERSAND = 0x26;

const is_space = (code: number) => code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;

// Letters, "_", ":" and every character past ASCII may start a name; digits, "-" and "." may
// also follow.
function is_name_start(code: number): boolean {
  return (
    (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f || code === COLON || code >= 0x80
  );
}

function is_name_char(code: number): boolean {
  return is_name_start(code) || (code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2e;
}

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

function local_name(name: string): string {
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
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
  source = '';
  count = 0;
  readonly spans: number[] = [];
  /** Whether an attribute's value holds a reference to decode, by its position. */
  readonly references: boolean[] = [];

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
  add(name_start: number, local_start: number, name_end: number, value_start: number, value_end: number): void {
    const { source, spans } = this;
    const length = name_end - name_start;
    for (let k = 0; k < this.count; k += 1) {
      const at = k * SPAN;
      if (spans[at + 2] - spans[at] === length && same_text(source, spans[at], name_start, length)) {
        throw new XmlError(`The attribute ${source.slice(name_start, name_end)} is repeated.`);
      }
    }
    let reference = false;
    for (let i = value_start; i < value_end; i += 1) {
      const code = source.charCodeAt(i);
      if (code === LT) throw new XmlError(`The attribute ${source.slice(name_start, name_end)} holds a "<".`);
      if (code === AMPERSAND) reference = true;
    }
    // A reference that does not decode makes the tag malformed, whether or not it is read.
    if (reference) decode_references(source.slice(value_start, value_end));
    const at = this.count * SPAN;
    spans[at] = name_start;
    spans[at + 1] = local_start;
    spans[at + 2] = name_end;
    spans[at + 3] = value_start;
    spans[at + 4] = value_end;
    this.references[this.count] = reference;
    this.count += 1;
  }
}

/**
 * Reads the whole text of one part, calling the handlers in document order. `stopped` is asked
 * after each closing tag; once it answers true the reader stops where it is, without checking
 * the rest.
 */
export function read_xml(source: string, handlers: XmlHandlers, stopped: () => boolean = () => false): void {
  const { open, close, text } = handlers;
  const length = source.length;
  const open_names: string[] = [];
  const attributes = new TagAttributes();
  attributes.source = source;
  let seen_root = false;
  let at = 0;
  // The next "&" at or after `at`, kept so that finding it costs one pass over the whole text.
  let next_ampersand = -1;

  const fail = (message: string): never => {
    throw new XmlError(message);
  };

  const character_data = (from: number, to: number) => {
    if (open_names.length === 0) {
      for (let i = from; i < to; i += 1) {
        if (!is_space(source.charCodeAt(i))) fail('Text data outside of the root element.');
      }
      return;
    }
    if (!text) return;
    if (next_ampersand < from) {
      next_ampersand = source.indexOf('&', from);
      if (next_ampersand < 0) next_ampersand = length;
    }
    const piece = source.slice(from, to);
    text(next_ampersand < to ? decode_references(piece) : piece);
  };

  const skip_past = (marker: string, from: number, what: string): number => {
    const end = source.indexOf(marker, from);
    if (end < 0) fail(`${what} is not closed.`);
    return end + marker.length;
  };

  const markup_declaration = (start: number): number => {
    if (source.startsWith('<!--', start)) {
      const end = source.indexOf('--', start + 4);
      if (end < 0 || source.charCodeAt(end + 2) !== GT) fail('A comment is malformed.');
      return end + 3;
    }
    if (source.startsWith('<![CDATA[', start)) {
      if (open_names.length === 0) fail('Character data outside of the root element.');
      const end = source.indexOf(']]>', start + 9);
      if (end < 0) fail('A CDATA section is not closed.');
      if (text) text(source.slice(start + 9, end));
      return end + 3;
    }
    if (source.startsWith('<!DOCTYPE', start)) throw new DoctypeRefusal('A workbook part declares a document type.');
    return fail('A markup declaration is not allowed here.');
  };

  const closing_tag = (start: number): number => {
    let end = start + 2;
    while (end < length && is_name_char(source.charCodeAt(end))) end += 1;
    const name = source.slice(start + 2, end);
    while (end < length && is_space(source.charCodeAt(end))) end += 1;
    if (source.charCodeAt(end) !== GT) fail('A closing tag is malformed.');
    const expected = open_names.pop();
    if (expected !== name) fail(`Unmatched closing tag: ${name}`);
    if (close) close(local_name(name));
    return end + 1;
  };

  const opening_tag = (start: number): number => {
    let i = start + 1;
    if (!is_name_start(source.charCodeAt(i))) fail('A "<" is not escaped.');
    while (i < length && is_name_char(source.charCodeAt(i))) i += 1;
    const name = source.slice(start + 1, i);
    if (open_names.length === 0) {
      if (seen_root) fail('A part has more than one root element.');
      seen_root = true;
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
      if (i === before || !is_name_start(code)) fail(`The tag ${name} is malformed.`);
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
      if (source.charCodeAt(i) !== EQUALS) fail(`An attribute of the tag ${name} has no value.`);
      i += 1;
      while (i < length && is_space(source.charCodeAt(i))) i += 1;
      const quote = source.charCodeAt(i);
      if (quote !== QUOTE && quote !== APOSTROPHE) fail(`An attribute of the tag ${name} is not quoted.`);
      const value_end = source.indexOf(quote === QUOTE ? '"' : "'", i + 1);
      if (value_end < 0) fail(`An attribute of the tag ${name} is not closed.`);
      const value_start = i + 1;
      i = value_end + 1;
      // Namespace declarations are no data of the part.
      if (!is_namespace_declaration(source, name_start, name_end))
        attributes.add(name_start, local_start, name_end, value_start, value_end);
    }
    const local = local_name(name);
    if (open) open(local, attributes);
    if (self_closing) {
      if (close) close(local);
    } else {
      open_names.push(name);
    }
    return i;
  };

  while (at < length) {
    const start = source.indexOf('<', at);
    if (start < 0) {
      character_data(at, length);
      at = length;
      break;
    }
    if (start > at) character_data(at, start);
    const code = source.charCodeAt(start + 1);
    if (code === SLASH) {
      at = closing_tag(start);
      if (stopped()) return;
    } else if (code === QUESTION) {
      at = skip_past('?>', start + 2, 'A processing instruction');
    } else if (code === BANG) {
      at = markup_declaration(start);
    } else {
      at = opening_tag(start);
      if (open_names.length === 0 && stopped()) return;
    }
  }
  if (open_names.length > 0) fail(`The element ${open_names[open_names.length - 1]} is not closed.`);
}
