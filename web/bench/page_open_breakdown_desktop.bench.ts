// Where the opening of an owner's page goes in the desktop window, for an empty business (so
// that what is measured is the page's own work, not its data): the script until React's first
// commit, the style and layout of what it committed, the rest of that task, and the paint of
// the frame after it; with the longest the window could answer nothing else and the elements
// the page added. Printed as medians; never asserted. Skipped when the executable has not been
// built.
import { existsSync } from 'node:fs';
import { bench, describe } from 'vitest';
import { desktopExecutable, type Desktop } from '../e2e/desktop/harness';
import { bench_options, median_sample, once, record_sample } from './timing';
import { bench_closing_program, fresh_page, open_seeded_desktop } from './seeded_desktop';
import { OPEN_BREAKDOWN } from './window_scripts';

const EMPTY = 'ws_00000000-0000-4000-8000-000000050003';

let app: Desktop | null = null;

const desktop = once(() =>
  open_seeded_desktop(
    { id: EMPTY, created_at: '2021-01-01T00:00:00.000Z' },
    () => undefined,
    (started) => {
      app = started;
    },
  ),
);

const SIDES = [
  'address change reached the page',
  'script until the first commit',
  'style and layout of the commit',
  'rest of that task',
  'paint of the next frame',
  'longest stall',
];

const PAGES: [string, string][] = [
  ['home', 'dashboard'],
  ['reports', 'reports'],
  ['invoices', 'invoices'],
];

describe.skipIf(!existsSync(desktopExecutable()))('opening an owner page, taken apart, desktop', () => {
  for (const [name, route] of PAGES) {
    const measure = `${name} of an empty business`;
    bench(
      `${name}: the opening task taken apart (an empty business)`,
      async () => {
        const d = await desktop();
        await fresh_page(d, EMPTY);
        const figures = await d.executeAsync<number[]>(OPEN_BREAKDOWN, [EMPTY, route]);
        SIDES.forEach((side, i) => record_sample(measure, side, figures[i]));
        record_sample(measure, 'elements added', figures[SIDES.length]);
      },
      bench_options(5, undefined, () => {
        const parts = SIDES.map((side) => `${side} ${(median_sample(measure, side) ?? NaN).toFixed(0)} ms`);
        const added = (median_sample(measure, 'elements added') ?? NaN).toFixed(0);
        console.log(`[figures] ${measure}: median ${parts.join(', ')}; ${added} elements added`);
        return Promise.resolve();
      }),
    );
  }

  bench_closing_program(async () => {
    await app?.close();
    app = null;
  });
});
