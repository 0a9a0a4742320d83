// Checks a workbook's ZIP archive by hand before anything reads it: only the headers are
// read, each deflated entry is streamed and counted as it inflates (and checked against its sum
// in the same pass where the platform can), and the check stops at the first limit passed, so an
// archive that would expand to gigabytes costs at most the inflated-size limit. The answer lists
// the entries that passed, for the reader, each with the bytes it inflated to.
import { InflateError, inflate_raw, inflate_raw_checked, plain_view } from './inflate_raw';
import { IMPORT_LIMITS } from './sheet_table';
import { crc32 } from './zip_crc32';

export const XLSX_TOO_LARGE_MESSAGE = 'Use an Excel file no larger than 10 MB.';
export const XLSX_NO_END_RECORD_MESSAGE = 'Use an unencrypted .xlsx workbook.';
export const XLSX_DIRECTORY_MESSAGE = 'This workbook is too complex or damaged. Export the needed sheet as CSV.';
export const XLSX_DAMAGED_MESSAGE = 'The Excel archive is damaged. Save it again.';
export const XLSX_NOT_STANDARD_MESSAGE = 'Use a standard, unencrypted .xlsx file.';
export const XLSX_MACROS_MESSAGE = 'Remove macros or embedded objects, then save as .xlsx.';
export const XLSX_INCONSISTENT_MESSAGE = 'The Excel archive is inconsistent. Save it again.';
export const XLSX_EXPANDS_TOO_FAR_MESSAGE = 'The expanded workbook is too large. Export only the needed sheet as CSV.';
export const XLSX_SIZE_INVALID_MESSAGE = 'The workbook size is invalid or too large. Export the needed sheet as CSV.';
export const XLSX_NOT_A_WORKBOOK_MESSAGE = 'Choose a valid .xlsx workbook.';

const END_RECORD = 0x06054b50;
const CENTRAL_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const END_RECORD_SIZE = 22;
const CENTRAL_ENTRY_SIZE = 46;
const LOCAL_HEADER_SIZE = 30;
export const METHOD_STORED = 0;
export const METHOD_DEFLATED = 8;

export interface ArchiveEntry {
  name: string;
  method: typeof METHOD_STORED | typeof METHOD_DEFLATED;
  /** Where the entry's data begins in the archive, and its length there. */
  dataStart: number;
  compressedSize: number;
  /** The uncompressed size, checked against the bytes the data really inflates to. */
  size: number;
  /** A deflated entry's bytes as the check inflated them, in one buffer, kept so that it is not inflated twice. */
  inflated?: Uint8Array;
  /** Or, for an entry the caller asked for so, the chunks it was inflated in, in order, not joined. */
  chunks?: Uint8Array[];
}

/** Whether the check keeps the entry of this name as the chunks it is inflated in. */
export type KeptInChunks = (name: string) => boolean;

export interface CheckedArchive {
  bytes: Uint8Array;
  entries: ReadonlyMap<string, ArchiveEntry>;
}

function refuse(message: string): never {
  throw new Error(message);
}

const names = new TextDecoder('utf-8');

function same_bytes(bytes: Uint8Array, a: number, b: number, length: number): boolean {
  for (let i = 0; i < length; i += 1) if (bytes[a + i] !== bytes[b + i]) return false;
  return true;
}

/** The offset of the end-of-central-directory record that ends exactly at the end of the file. */
function find_end_record(view: DataView): number {
  const lowest = Math.max(0, view.byteLength - IMPORT_LIMITS.endRecordWindow);
  for (let at = view.byteLength - END_RECORD_SIZE; at >= lowest; at -= 1) {
    if (
      view.getUint32(at, true) === END_RECORD &&
      at + END_RECORD_SIZE + view.getUint16(at + 20, true) === view.byteLength
    ) {
      return at;
    }
  }
  return -1;
}

/**
 * Inflates one deflated entry, counting its bytes against its own size and the running total;
 * each chunk within them is handed to what `keep` answers, with its place in the entry. The
 * platform checks the bytes against the entry's sum `crc` as it inflates them where it can; where
 * it cannot tell, the entry is inflated again from its start, with a new `keep`, and left to be
 * summed. Answers the entry's size and whether its sum was checked.
 */
async function inflated_size(
  bytes: Uint8Array,
  entry: ArchiveEntry,
  crc: number,
  total_before: number,
  keep: () => (chunk: Uint8Array, at: number) => void,
): Promise<{ size: number; summed: boolean }> {
  const data = bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
  let count = 0;
  let passed = false;
  let take = keep();
  const counted = (chunk: Uint8Array) => {
    passed =
      total_before + count + chunk.byteLength > IMPORT_LIMITS.inflatedBytes || count + chunk.byteLength > entry.size;
    if (!passed) take(plain_view(chunk), count);
    count += chunk.byteLength;
    return !passed;
  };
  let outcome;
  try {
    outcome = await inflate_raw_checked(data, crc, entry.size, counted);
    if (outcome === null) {
      count = 0;
      passed = false;
      take = keep();
      outcome = await inflate_raw(data, counted);
    }
  } catch (error) {
    if (error instanceof InflateError) refuse(XLSX_DAMAGED_MESSAGE);
    throw error;
  }
  if (passed) refuse(XLSX_EXPANDS_TOO_FAR_MESSAGE);
  return { size: count, summed: outcome === 'checked' };
}

/**
 * Inflates a deflated entry, keeping its bytes in the entry: copied into one buffer of its declared
 * size, or, with `in_chunks`, as the chunks come. Answers its size and whether its sum was checked.
 */
async function inflate_entry(
  bytes: Uint8Array,
  entry: ArchiveEntry,
  crc: number,
  total_before: number,
  in_chunks: boolean,
) {
  return inflated_size(bytes, entry, crc, total_before, () => {
    if (in_chunks) {
      const chunks: Uint8Array[] = [];
      entry.chunks = chunks;
      return (chunk) => chunks.push(chunk);
    }
    const into = new Uint8Array(entry.size);
    entry.inflated = into;
    return (chunk, at) => into.set(chunk, at);
  });
}

/** The CRC-32 of an entry's bytes as the check inflated them (or as stored). */
function entry_sum(bytes: Uint8Array, entry: ArchiveEntry): number {
  if (entry.chunks) return entry.chunks.reduce((sum, chunk) => crc32(chunk, sum), 0);
  return crc32(entry.inflated ?? bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize));
}

/**
 * Checks the archive; the entries `in_chunks` names are kept as the chunks they are inflated in
 * (for a reader that reads them so), the other deflated ones each in one buffer.
 */
export async function precheck_xlsx_archive(bytes: Uint8Array, in_chunks?: KeptInChunks): Promise<CheckedArchive> {
  if (bytes.byteLength > IMPORT_LIMITS.fileBytes) refuse(XLSX_TOO_LARGE_MESSAGE);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = find_end_record(view);
  if (end < 0 || view.getUint16(end + 4, true) !== 0 || view.getUint16(end + 6, true) !== 0) {
    refuse(XLSX_NO_END_RECORD_MESSAGE);
  }
  const count = view.getUint16(end + 10, true);
  const directory_size = view.getUint32(end + 12, true);
  const directory = view.getUint32(end + 16, true);
  if (count === 0 || count > IMPORT_LIMITS.zipEntries || directory + directory_size !== end)
    refuse(XLSX_DIRECTORY_MESSAGE);

  const entries = new Map<string, ArchiveEntry>();
  // Each entry's CRC-32, in the order of `entries`; null for one the platform checked as it inflated.
  const sums: (number | null)[] = [];
  const seen_names = new Set<string>();
  let total = 0;
  let at = directory;
  for (let index = 0; index < count; index += 1) {
    if (at + CENTRAL_ENTRY_SIZE > end || view.getUint32(at, true) !== CENTRAL_ENTRY) refuse(XLSX_DAMAGED_MESSAGE);
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const compressed_size = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const name_length = view.getUint16(at + 28, true);
    const extra_length = view.getUint16(at + 30, true);
    const comment_length = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name_at = at + CENTRAL_ENTRY_SIZE;
    const next = name_at + name_length + extra_length + comment_length;

    if (
      next > end ||
      local + LOCAL_HEADER_SIZE > directory ||
      size > IMPORT_LIMITS.inflatedBytes ||
      (flags & 1) !== 0 ||
      (method !== METHOD_STORED && method !== METHOD_DEFLATED)
    ) {
      refuse(XLSX_NOT_STANDARD_MESSAGE);
    }

    const name = names.decode(bytes.subarray(name_at, name_at + name_length));
    const lower = name.toLowerCase();
    if (seen_names.has(name) || lower.includes('vbaproject') || lower.includes('embeddings/'))
      refuse(XLSX_MACROS_MESSAGE);
    seen_names.add(name);

    const local_name_length = view.getUint16(local + 26, true);
    const data_start = local + LOCAL_HEADER_SIZE + local_name_length + view.getUint16(local + 28, true);
    if (
      view.getUint32(local, true) !== LOCAL_HEADER ||
      view.getUint16(local + 8, true) !== method ||
      view.getUint16(local + 6, true) !== flags ||
      data_start + compressed_size > directory ||
      local_name_length !== name_length ||
      !same_bytes(bytes, local + LOCAL_HEADER_SIZE, name_at, name_length)
    ) {
      refuse(XLSX_INCONSISTENT_MESSAGE);
    }

    const entry: ArchiveEntry = { name, method, dataStart: data_start, compressedSize: compressed_size, size };
    let inflated = compressed_size;
    let summed = false;
    if (method !== METHOD_STORED)
      ({ size: inflated, summed } = await inflate_entry(bytes, entry, crc, total, in_chunks?.(name) ?? false));
    total += inflated;
    if (inflated !== size || total > IMPORT_LIMITS.inflatedBytes) refuse(XLSX_SIZE_INVALID_MESSAGE);
    sums.push(summed ? null : crc);
    entries.set(name, entry);
    at = next;
  }
  if (at !== end || !entries.has('[Content_Types].xml') || !entries.has('xl/workbook.xml'))
    refuse(XLSX_NOT_A_WORKBOOK_MESSAGE);
  // Once every limit has passed: bytes damaged where the deflated form cannot tell (or in a stored
  // entry) show in the entry's sum, for each entry the platform did not check as it inflated.
  let index = 0;
  for (const entry of entries.values()) {
    const sum = sums[index];
    if (sum !== null && entry_sum(bytes, entry) !== sum) refuse(XLSX_DAMAGED_MESSAGE);
    index += 1;
  }
  return { bytes, entries };
}
