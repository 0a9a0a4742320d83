// Streams one checked archive entry as text into an XML stream: inflated with the same
// inflater as the pre-check, never past the size the pre-check confirmed, and stopped as soon
// as the reader has what it needs.
import { inflate_raw } from '../inflate_raw';
import { METHOD_STORED, type CheckedArchive } from '../precheck_xlsx_archive';
import { UnreadablePartError, xml_stream, type XmlHandlers } from './xml_stream';

const STORED_PIECE = 1 << 20;

/** Parses the entry `name` with the handlers until it ends or `stopped()` turns true. */
export async function parse_entry(
  archive: CheckedArchive,
  name: string,
  handlers: XmlHandlers,
  stopped: () => boolean = () => false,
): Promise<void> {
  const entry = archive.entries.get(name);
  if (!entry) throw new UnreadablePartError(`The workbook has no part ${name}.`);
  const xml = xml_stream(handlers);
  const decoder = new TextDecoder('utf-8');
  let count = 0;
  const take = (chunk: Uint8Array): boolean => {
    count += chunk.byteLength;
    if (count > entry.size) throw new UnreadablePartError(`The part ${name} is larger than its checked size.`);
    xml.write(decoder.decode(chunk, { stream: true }));
    return !stopped();
  };
  const data = archive.bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
  if (entry.method === METHOD_STORED) {
    for (let at = 0; at < data.byteLength; at += STORED_PIECE) {
      if (!take(data.subarray(at, at + STORED_PIECE))) return;
    }
  } else if ((await inflate_raw(data, take)) === 'stopped') {
    return;
  }
  xml.write(decoder.decode());
  xml.end();
}
