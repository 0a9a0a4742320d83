// Cell texts that a spreadsheet program might run as formulas, with whether each CSV writer
// must guard them: `cell` for the plain CSV cell of exports (guarded only when the text itself
// begins with a trigger), `report` for the import results report (guarded also after leading
// white space). Both writers guard by putting a single quote in front.
export interface FormulaGuardCase {
  text: string;
  cell: boolean;
  report: boolean;
}

export const FORMULA_GUARD_CASES: readonly FormulaGuardCase[] = [
  { text: '=SUM(A1:A9)', cell: true, report: true },
  { text: '+1', cell: true, report: true },
  { text: '-2', cell: true, report: true },
  { text: '@cmd', cell: true, report: true },
  { text: '\tindent', cell: true, report: true },
  { text: '\r=1', cell: true, report: true },
  { text: ' =1', cell: false, report: true },
  { text: '  \t+1', cell: false, report: true },
  { text: '\n-5', cell: false, report: true },
  { text: '\u00a0@x', cell: false, report: true },
  { text: 'a=b', cell: false, report: false },
  { text: 'Bolt - large', cell: false, report: false },
  { text: '', cell: false, report: false },
  { text: '   ', cell: false, report: false },
  { text: "'=already", cell: false, report: false },
];
