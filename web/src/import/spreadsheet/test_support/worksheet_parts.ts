// Worksheet parts written out in tests of the worksheet readers: the shared strings and styles
// they are read with, and the start of a part in the form spreadsheet programs write.
import type { CellTextContext } from '../xlsx/cell_text';

/** Four shared strings (one with spaces around it), and a second style that shows dates. */
export const SHEET_CONTEXT: CellTextContext = {
  sharedStrings: ['Name', 'Qty', 'bolt', ' nut '],
  dateStyles: [false, true],
  date1904: false,
};

/** A part's declaration, root and dimension, up to where its rows start. */
export const SHEET_HEAD =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
  '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' +
  'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><dimension ref="A1:C3"/><sheetData>';
