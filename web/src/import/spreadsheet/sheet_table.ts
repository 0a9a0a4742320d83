// The plain table every import reads a file into, and the limits a file must keep to.

export interface SheetRow {
  /** The 1-based line of the source text on which the row starts. */
  line: number;
  /** The trimmed cell texts; a row may hold more or fewer values than there are headers. */
  values: string[];
  /** "rec_" and a random UUID: the identity the row keeps through review and import. */
  id: string;
}

export interface SheetTable {
  headers: string[];
  rows: SheetRow[];
}

/** One worksheet of a file: its table, or the sentence that refused it. */
export type ReadSheet = { name: string; table: SheetTable } | { name: string; error: string };

/** The worker's single reply: the visible worksheets, or the refusal of the whole workbook. */
export type WorkbookReadResult = { sheets: ReadSheet[] } | { error: string };

export const IMPORT_LIMITS = {
  fileBytes: 10_000_000,
  csvTextBytes: 10_000_000,
  columns: 100,
  headerLength: 128,
  dataRows: 10_000,
  worksheets: 20,
  zipEntries: 2_000,
  /** The 22-byte end record plus the largest comment it may carry. */
  endRecordWindow: 65_557,
  inflatedBytes: 40_000_000,
  /** A header row, the largest allowed number of data rows, and one more to see that more follow. */
  sheetRowsRead: 10_002,
  workerReplyMs: 15_000,
} as const;

/** Trimmed, lower-case, with every run of white space, "_" and "-" made one space. */
export function normalize_header(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[\s_-]+/g, ' ');
}
