// The page's layers, checked by `make check` (npm run check:layers):
// - engines and the data store (plain modules of data/, host/, commerce/, finance/, workflows/,
//   backup/ and import/) import no React, no component and nothing from shell/;
// - the ui/ kit sits below every feature and imports none of them;
// - every module is reached from the app's entry (src/main.tsx) or waits for its feature in
//   src/WAITING.md, one path a line.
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

const ENGINES = '^src/(data|host|commerce|finance|workflows|backup|import/(engine|journal|spreadsheet))/';
// A hook (use_*.ts) is React by nature; it lives beside the engine it serves.
const HOOKS = '/use_[^/]+\\.ts$';
const TESTS = '(\\.test\\.tsx?$|/test_support/|^src/test/)';
const ENTRIES = '^src/(main\\.tsx|import/spreadsheet/spreadsheetImport\\.worker\\.ts)$';

module.exports = {
  forbidden: [
    {
      name: 'engine-imports-ui',
      comment: 'Engines and the data store are plain modules: no React, no component, nothing from shell/.',
      severity: 'error',
      from: { path: ENGINES, pathNot: [TESTS, HOOKS, '\\.tsx$'] },
      to: { path: ['^src/shell/', '\\.tsx$', '^node_modules/(react|react-dom)/'] },
    },
    {
      name: 'ui-imports-feature',
      comment: 'The ui/ kit sits below every feature and imports none of them.',
      severity: 'error',
      from: { path: '^src/ui/' },
      to: { path: '^src/', pathNot: ['^src/ui/', '^src/styles/'] },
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
