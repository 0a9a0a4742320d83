// Saves on the record pages of a business in its fifth year whose form starts with the field the
// list shows first and whose list shows a saved record at its top (invoices, quotes, tasks,
// customers, and expenses on their "Expense records" tab), in the desktop executable (real web view, real bridge, SQLite): a new record
// and an edit of the first row through the record form, from pressing its save button until the
// list shows the saved row, until the next frame after it, and the longest frame meanwhile; and a
// payment through the invoices page's payment dialog, from its press until the paid invoice's row
// shows, with the same figures.
// Printed per page beside the goals (both within 50 ms of the press at any size, no frame longer
// than 100 ms) and what they were before; never asserted.
// Skipped when the executable has not been built.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { bench, describe } from 'vitest';
import { desktopExecutable, type Desktop } from '../e2e/desktop/harness';
import { bench_options, goal_line, median_sample, once, record_sample } from './timing';
import { bench_closing_program, open_seeded_desktop } from './seeded_desktop';
import { OPEN_PAGE, PAY_ROW, SAVE_ROW } from './window_scripts';

const FIVE_YEARS = 'ws_00000000-0000-4000-8000-000000050000';
const SEED_FIVE_YEARS = resolve(import.meta.dirname, '../../bench/seed_five_year.sh');
const GOAL_MS = 50;
const FRAME_GOAL_MS = 100;
// What the issue measured before this work, at every size.
const BEFORE = 'the row 35-130 ms after the press, the next frame 100-280 ms after it';
const FRAME_BEFORE = 'a change 295-421 ms to the next frame in this window';
// With OSTRABEL_SAVE_TRACE=1, each save also prints the page's busy spells and
// when the form went and the row showed.
const TRACE = process.env.OSTRABEL_SAVE_TRACE === '1';
// Pages whose record form's first field is the list's first column, with a saved record on top,
// and the tab that shows that list where the page opens on another. (Leads are left out: their
// page shows the pipeline's cards, not a table.)
const PAGES: [string, string][] = [
  ['invoices', ''],
  ['quotes', ''],
  ['tasks', ''],
  ['contacts', ''],
  ['expenses', 'Expense records'],
];

// Of one save: until its row shows, how long the press held the page, the longest stall until
// the row showed, until the next frame after it, and the longest frame until then.
type SaveFigures = [number, number, number, number, number];

let app: Desktop | null = null;
let saves = 0;

const desktop = once(() =>
  open_seeded_desktop(
    { id: FIVE_YEARS, created_at: '2021-01-01T00:00:00.000Z' },
    (db) => execFileSync(SEED_FIVE_YEARS, [db.name, FIVE_YEARS], { stdio: 'inherit' }),
    (started) => {
      app = started;
    },
  ),
);

const measure = (page: string, kind: string) => `desktop ${page} page of a five-year business, ${kind}`;

function keep(name: string, [shown, , , frame, longest_frame]: SaveFigures): void {
  record_sample(name, 'row shown', shown);
  record_sample(name, 'next frame', frame);
  record_sample(name, 'longest frame', longest_frame);
}

function print(name: string): void {
  const shown = median_sample(name, 'row shown') ?? NaN;
  const frame = median_sample(name, 'next frame') ?? NaN;
  goal_line(`${name}, press until the row shows`, shown, 'ms', GOAL_MS, BEFORE);
  goal_line(`${name}, press until the next frame after it`, frame, 'ms', GOAL_MS, BEFORE);
  const longest = median_sample(name, 'longest frame') ?? NaN;
  goal_line(`${name}, longest frame until then`, longest, 'ms', FRAME_GOAL_MS, FRAME_BEFORE);
}

describe.skipIf(!existsSync(desktopExecutable()))('saves on record pages of a five-year business, desktop', () => {
  for (const [page, tab] of PAGES) {
    for (const kind of ['new', 'edit'] as const) {
      const name = measure(page, kind === 'new' ? 'new record saved' : 'first row edited and saved');
      bench(
        `${page}: ${kind === 'new' ? 'new record' : 'edit'} until the saved row shows`,
        async () => {
          const d = await desktop();
          await d.executeAsync(OPEN_PAGE, [FIVE_YEARS, page, tab]);
          saves += 1;
          const figures = await d.executeAsync<SaveFigures | [...SaveFigures, string]>(SAVE_ROW, [
            kind,
            `Saved ${page} ${saves}`,
            TRACE,
          ]);
          if (figures.length > 5) console.log(`${name}, what the save did (ms after the press):\n${figures[5]}`);
          keep(name, figures.slice(0, 5) as SaveFigures);
        },
        bench_options(3, undefined, () => {
          print(name);
          return Promise.resolve();
        }),
      );
    }
  }

  const paid = measure('invoices', 'an invoice paid in full through its payment dialog');
  bench(
    'invoices: payment until the paid row shows',
    async () => {
      const d = await desktop();
      await d.executeAsync(OPEN_PAGE, [FIVE_YEARS, 'invoices', '']);
      const figures = await d.executeAsync<SaveFigures | [...SaveFigures, string] | null>(PAY_ROW, [TRACE]);
      if (figures === null) throw new Error('No invoice in view has a balance to record.');
      if (figures.length > 5) console.log(`${paid}, what the payment did (ms after the press):\n${figures[5]}`);
      keep(paid, figures.slice(0, 5) as SaveFigures);
    },
    bench_options(3, undefined, () => {
      print(paid);
      return Promise.resolve();
    }),
  );

  bench_closing_program(async () => {
    await app?.close();
    app = null;
  });
});
