import { describe, expect, it } from 'vitest';
import { XmlBytesStream, bytes_are, read_xml_bytes, type XmlBytesWindowHandler } from './xml_bytes';

const NAMES = ['list', 'item'];

/**
 * A handler that logs the calls it gets by element name, and reads the self-closing `<item/>` tags
 * that stand back to back after a tag itself, as a reader of plain rows does.
 */
class LoggingHandler implements XmlBytesWindowHandler {
  readonly log: string[] = [];
  private bytes: Uint8Array = new Uint8Array(0);

  read_window(bytes: Uint8Array): void {
    this.bytes = bytes;
  }
  may_move_on(): boolean {
    return true;
  }
  open_tag(element: number): void {
    this.log.push(`open ${NAMES[element - 1] ?? 'other'}`);
  }
  attribute(): void {}
  opened(): void {}
  close(element: number): void {
    this.log.push(`close ${NAMES[element - 1] ?? 'other'}`);
  }
  text(start: number, end: number): void {
    this.log.push(`text of ${end - start}`);
  }
  stopped(): boolean {
    return false;
  }
  follow(at: number): number {
    while (bytes_are(this.bytes, at, at + 7, '<item/>')) {
      this.log.push('read on: item');
      at += 7;
    }
    return at;
  }
}

const encoded = (text: string) => new TextEncoder().encode(text);

function whole_log(bytes: Uint8Array): string[] {
  const handler = new LoggingHandler();
  handler.read_window(bytes);
  expect(read_xml_bytes(bytes, NAMES, handler)).toBe(true);
  return handler.log;
}

function chunked_log(bytes: Uint8Array, size: number): string[] {
  const handler = new LoggingHandler();
  const stream = new XmlBytesStream(NAMES, handler, 'item');
  for (let at = 0; at < bytes.length; at += size) stream.take(bytes.slice(at, at + size));
  expect(stream.end()).toBe(true);
  return handler.log;
}

describe('a part read window by window', () => {
  it.each<[string, string, string[]]>([
    [
      'items back to back',
      '<list><item/><item/><item/><item/></list>',
      ['open list', 'read on: item', 'read on: item', 'read on: item', 'read on: item', 'close list'],
    ],
    [
      'items with text between some of them',
      '<list><item/> <item/><item/>\n<item/></list>',
      [
        'open list',
        'read on: item',
        'text of 1',
        'open item',
        'close item',
        'read on: item',
        'text of 1',
        'open item',
        'close item',
        'close list',
      ],
    ],
  ])('gives the handler the calls of the whole reading at every cut: %s', (_case, text, expected) => {
    const bytes = encoded(text);
    expect(whole_log(bytes)).toEqual(expected);
    for (let size = 1; size <= bytes.length; size += 1)
      expect(chunked_log(bytes, size), `chunks of ${size}`).toEqual(expected);
  });
});
