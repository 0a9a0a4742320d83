// Reads one checked archive entry as XML: the bytes the pre-check inflated (or, for an entry it
// did not keep, inflated again with the same inflater into one buffer, never past the size the
// pre-check confirmed), decoded as UTF-8 in one call (decoding piece by piece costs several times
// more in browsers), and then read in one pass.
import { inflate_raw, plain_view } from '../inflate_raw';
import { METHOD_STORED, type CheckedArchive } from '../precheck_xlsx_archive';
import { UnreadablePartError, read_xml, type XmlHandlers } from './xml_reader';

/** The entry's bytes, inflated. */
export async function entry_bytes(archive: CheckedArchive, name: string): Promise<Uint8Array> {
  const entry = archive.entries.get(name);
  if (!entry) throw new UnreadablePartError(`The workbook has no part ${name}.`);
  const data = archive.bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
  if (entry.method === METHOD_STORED) return data;
  if (entry.inflated) return entry.inflated;
  if (entry.chunks) return joined(entry.chunks, entry.size);
  const inflated = new Uint8Array(entry.size);
  let count = 0;
  await inflate_raw(data, (chunk) => {
    if (count + chunk.byteLength > entry.size)
      throw new UnreadablePartError(`The part ${name} is larger than its checked size.`);
    inflated.set(plain_view(chunk), count);
    count += chunk.byteLength;
    return true;
  });
  return inflated.subarray(0, count);
}

/** The chunks one after another in one buffer (of `size` bytes, which the check confirmed they hold). */
function joined(chunks: readonly Uint8Array[], size: number): Uint8Array {
  if (chunks.length === 1) return chunks[0];
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return bytes;
}

/** The entry's text, decoded as UTF-8. */
export async function entry_text(archive: CheckedArchive, name: string): Promise<string> {
  return new TextDecoder('utf-8').decode(await entry_bytes(archive, name));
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
