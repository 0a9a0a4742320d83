// Reads one checked archive entry as XML: the bytes the pre-check inflated (or, for an entry it
// did not keep, inflated again with the same inflater, never past the size the pre-check
// confirmed), decoded as UTF-8 piece by piece into one text, so that no markup is ever split
// between pieces, and then read in one pass.
import { inflate_raw } from '../inflate_raw';
import { METHOD_STORED, type CheckedArchive } from '../precheck_xlsx_archive';
import { UnreadablePartError, read_xml, type XmlHandlers } from './xml_reader';

/** The entry's text, decoded as UTF-8. */
export async function entry_text(archive: CheckedArchive, name: string): Promise<string> {
  const entry = archive.entries.get(name);
  if (!entry) throw new UnreadablePartError(`The workbook has no part ${name}.`);
  const data = archive.bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
  const decoder = new TextDecoder('utf-8');
  if (entry.method === METHOD_STORED) return decoder.decode(data);
  // Each piece decoded as it comes (a character split between two pieces is held back until the
  // next), and the pieces joined once at the end.
  const pieces: string[] = [];
  if (entry.inflated) {
    for (const chunk of entry.inflated) pieces.push(decoder.decode(chunk, { stream: true }));
    pieces.push(decoder.decode());
    return pieces.join('');
  }
  let count = 0;
  await inflate_raw(data, (chunk) => {
    count += chunk.byteLength;
    if (count > entry.size) throw new UnreadablePartError(`The part ${name} is larger than its checked size.`);
    pieces.push(decoder.decode(chunk, { stream: true }));
    return true;
  });
  pieces.push(decoder.decode());
  return pieces.join('');
}

/** Reads the entry `name` with the handlers until it ends or `stopped()` turns true. */
export async function parse_entry(
  archive: CheckedArchive,
  name: string,
  handlers: XmlHandlers,
  stopped?: () => boolean,
): Promise<void> {
  read_xml(await entry_text(archive, name), handlers, stopped);
}
