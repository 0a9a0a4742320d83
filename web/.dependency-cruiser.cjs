// The page's layers, checked by `make check` (npm run check:layers). Imports point down only:
//
//   app/                      the composition root: routing, the frame, home and toolbar
//   features                  account/ backup/ commerce/ finance/ import/ operations/ public/
//                             telemetry/ updates/ workflows/ (their screens may use one another)
//   shell/                    what every feature uses: records list and save paths, chrome,
//                             search, help, tutorial
//   records/                  drafts, create-once, hand-offs between record screens
//   engines                   plain modules of the feature folders above that hold engines
//   money/                    cents, exact decimals, currencies and their formatting
//   data/                     the local data store
//   host/                     the page's side of the bridge
//
// ui/ (the component kit) and money/ sit below every screen; engines import no React and no
// component. Every module is also reached from the app's entry (src/main.tsx) or waits for its
// feature in src/WAITING.md, one path a line. The layer rule's own test (layer_rule.test.ts)
// plants upward imports and expects each refused.
const { existsSync, readFileSync } = require('node:fs');
const { join } = require('node:path');

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Lines of WAITING.md that name a module: "- `src/...` ..." .
const waiting_paths = readFileSync(join(__dirname, 'src', 'WAITING.md'), 'utf8')
  .split('\n')
  .map((line) => /^- `(src\/[^`]+)`/.exec(line))
  .filter(Boolean)
  .map((match) => match[1]);
for (const path of waiting_paths) {
  if (!existsSync(join(__dirname, path))) throw new Error(`src/WAITING.md names ${path}, which does not exist.`);
}
const waiting = waiting_paths.map((path) => `^${escape(path)}$`);

const FEATURES = '^src/(account|backup|commerce|finance|import|operations|public|telemetry|updates|workflows)/';
// Engines: the plain modules of these folders, and the date and repeat rules the operations
// screens share. Components and hooks beside them belong to the screens.
const ENGINE_FOLDERS =
  '^src/(data|host|money|records|telemetry|commerce|finance|workflows|backup|account/(hosted|session)|import/(engine|journal|spreadsheet|financial_csv))';
const ENGINE_FILES = '^src/operations/(local_date|recurrence)\\.ts$';
const ENGINES = [`${ENGINE_FOLDERS}/`, ENGINE_FILES];
// A hook (use_*.ts) is React by nature; it lives beside the engine it serves.
const HOOKS = '/use_[^/]+\\.ts$';
// An engine module itself: a plain .ts file of an engine folder, not a hook.
const ENGINE_MODULES = [`${ENGINE_FOLDERS}(?![^.]*/use_)/[^.]+\\.ts$`, ENGINE_FILES];
const TESTS = '(\\.test\\.tsx?$|/test_support/|^src/test/)';
const ENTRIES = '^src/(main\\.tsx|import/spreadsheet/spreadsheetImport\\.worker\\.ts)$';

module.exports = {
  forbidden: [
    {
      name: 'app-imported',
      comment: 'app/ is the top: only the entry imports it; nothing below reaches up into the composition root.',
      severity: 'error',
      from: { path: '^src/', pathNot: ['^src/app/', ENTRIES] },
      to: { path: '^src/app/' },
    },
    {
      name: 'shell-imports-feature',
      comment: 'shell/ sits below the features: it imports no screen of theirs, only the engines below it.',
      severity: 'error',
      from: { path: '^src/shell/' },
      to: { path: FEATURES, pathNot: ENGINE_MODULES },
    },
    {
      name: 'records-imports-shell-or-feature',
      comment: 'records/ sits below shell/ and the features and imports neither.',
      severity: 'error',
      from: { path: '^src/records/' },
      to: { path: ['^src/shell/', FEATURES] },
    },
    {
      name: 'engine-imports-ui',
      comment: 'Engines and the data store are plain modules: no React, no component, nothing from shell/.',
      severity: 'error',
      from: { path: ENGINES, pathNot: [TESTS, HOOKS, '\\.tsx$'] },
      to: { path: ['^src/shell/', '\\.tsx$', '^node_modules/(react|react-dom)/'] },
    },
    {
      name: 'engine-imports-screen',
      comment: 'An engine imports no module of the screens above it, only other engines.',
      severity: 'error',
      from: { path: ENGINES, pathNot: [TESTS, HOOKS, '\\.tsx$'] },
      to: { path: FEATURES, pathNot: ENGINE_MODULES },
    },
    {
      name: 'ui-imports-feature',
      comment: 'The ui/ kit sits below every feature and imports none of them.',
      severity: 'error',
      from: { path: '^src/ui/' },
      to: { path: '^src/', pathNot: ['^src/ui/', '^src/styles/'] },
    },
    {
      name: 'money-imports-above',
      comment: 'money/ sits below every screen and engine: it reads the data store at most.',
      severity: 'error',
      from: { path: '^src/money/' },
      to: { path: '^src/', pathNot: ['^src/(money|data|host|test)/'] },
    },
    {
      name: 'data-imports-above',
      comment: 'The data store sits on the host bridge and imports nothing above it.',
      severity: 'error',
      from: { path: '^src/data/' },
      to: { path: '^src/', pathNot: ['^src/(data|host|test)/', '^src/build_config\\.ts$'] },
    },
    {
      name: 'host-imports-above',
      comment: "The host bridge is the page's bottom: it imports nothing of the page above it.",
      severity: 'error',
      from: { path: '^src/host/' },
      to: { path: '^src/', pathNot: ['^src/(host|test)/', '^src/build_config\\.ts$'] },
    },
    {
      name: 'not-reached',
      comment: 'A module the app never reaches is wired, or listed in src/WAITING.md as waiting for its feature.',
      severity: 'error',
      from: { path: ENTRIES },
      to: { path: '^src/', pathNot: [ENTRIES, TESTS, '\\.d\\.ts$', '\\.css$', ...waiting], reachable: false },
    },
    ...(waiting.length === 0
      ? []
      : [
          {
            name: 'waiting-but-reached',
            comment: 'The app reaches this module now: remove its line from src/WAITING.md.',
            severity: 'error',
            from: { path: ENTRIES },
            to: { path: waiting, reachable: true },
          },
        ]),
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^dist|^node_modules)' },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { exportsFields: ['exports'], conditionNames: ['import', 'require', 'node', 'default'] },
  },
};
