// @vitest-environment node
// The page's layer rule (.dependency-cruiser.cjs) run over a small tree of its own: every import
// that points up a layer is refused by the rule that names it, and the imports that point down
// pass.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { cruise, type ICruiseResult, type IForbiddenRuleType } from 'dependency-cruiser';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const { forbidden } = createRequire(import.meta.url)('../.dependency-cruiser.cjs') as {
  forbidden: IForbiddenRuleType[];
};

// Modules the planted imports point at; each imports nothing.
const TARGETS = [
  'src/app/PageRoot.tsx',
  'src/shell/chrome/Frame.tsx',
  'src/shell/records/record_saves.ts',
  'src/records/drafts.ts',
  'src/operations/jobs/JobsPage.tsx',
  'src/operations/jobs/job_rules.ts',
  'src/operations/local_date.ts',
  'src/workflows/engine.ts',
  'src/workflows/use_runs.ts',
  'src/finance/totals.ts',
  'src/money/cents.ts',
  'src/ui/Modal.tsx',
  'src/data/store.ts',
  'src/host/bridge.ts',
];

// [module, what it imports, the rules that refuse it]
const UPWARD: readonly [string, string, readonly string[]][] = [
  ['src/operations/jobs/up_to_app.tsx', '../../app/PageRoot', ['app-imported']],
  ['src/shell/chrome/up_to_app.tsx', '../../app/PageRoot', ['app-imported']],
  ['src/data/up_to_app.ts', '../app/PageRoot', ['app-imported', 'data-imports-above', 'engine-imports-ui']],
  ['src/shell/search/up_to_screen.tsx', '../../operations/jobs/JobsPage', ['shell-imports-feature']],
  ['src/shell/records/up_to_page_rule.ts', '../../operations/jobs/job_rules', ['shell-imports-feature']],
  ['src/shell/records/up_to_hook.ts', '../../workflows/use_runs', ['shell-imports-feature']],
  [
    'src/records/up_to_shell.ts',
    '../shell/records/record_saves',
    ['engine-imports-ui', 'records-imports-shell-or-feature'],
  ],
  ['src/records/up_to_feature.ts', '../finance/totals', ['records-imports-shell-or-feature']],
  ['src/workflows/up_to_shell.ts', '../shell/records/record_saves', ['engine-imports-ui']],
  ['src/commerce/up_to_screen.ts', '../operations/jobs/JobsPage', ['engine-imports-screen', 'engine-imports-ui']],
  ['src/finance/up_to_react.ts', 'react', ['engine-imports-ui']],
  ['src/workflows/up_to_page_rule.ts', '../operations/jobs/job_rules', ['engine-imports-screen']],
  ['src/ui/up_to_money.tsx', '../money/cents', ['ui-imports-feature']],
  ['src/ui/up_to_shell.tsx', '../shell/chrome/Frame', ['ui-imports-feature']],
  ['src/money/up_to_finance.ts', '../finance/totals', ['money-imports-above']],
  ['src/money/up_to_ui.ts', '../ui/Modal', ['engine-imports-ui', 'money-imports-above']],
  ['src/data/up_to_money.ts', '../money/cents', ['data-imports-above']],
  ['src/host/up_to_data.ts', '../data/store', ['host-imports-above']],
];

// [module, what it imports]: each points down, or across between features.
const DOWNWARD: readonly [string, string][] = [
  ['src/app/down_to_screen.tsx', '../operations/jobs/JobsPage'],
  ['src/app/down_to_shell.tsx', '../shell/chrome/Frame'],
  ['src/operations/jobs/down_to_shell.ts', '../../shell/records/record_saves'],
  ['src/operations/jobs/across_to_finance.tsx', '../../finance/totals'],
  ['src/operations/jobs/down_to_money.tsx', '../../money/cents'],
  ['src/operations/jobs/down_to_ui.tsx', '../../ui/Modal'],
  ['src/operations/jobs/down_to_react.tsx', 'react'],
  ['src/shell/records/down_to_engine.ts', '../../workflows/engine'],
  ['src/shell/records/down_to_records.ts', '../../records/drafts'],
  ['src/shell/chrome/down_to_ui.tsx', '../../ui/Modal'],
  ['src/workflows/down_to_dates.ts', '../operations/local_date'],
  ['src/workflows/down_to_money.ts', '../money/cents'],
  ['src/workflows/use_down_to_react.ts', 'react'],
  ['src/money/down_to_data.ts', '../data/store'],
  ['src/data/down_to_host.ts', '../host/bridge'],
];

const LAYER_RULES = new Set(forbidden.map((rule) => rule.name).filter((name) => !/reached/.test(name ?? '')));

let tree = '';
let refused = new Map<string, string[]>();

function write(path: string, text: string) {
  mkdirSync(dirname(join(tree, path)), { recursive: true });
  writeFileSync(join(tree, path), text);
}

beforeAll(async () => {
  tree = mkdtempSync(join(tmpdir(), 'layer-rule-'));
  write('node_modules/react/package.json', '{"name":"react","main":"index.js"}');
  write('node_modules/react/index.js', 'exports.version = "0";');
  write('src/main.tsx', "import './app/PageRoot';\n");
  for (const path of TARGETS) write(path, 'export const value = 1;\n');
  for (const [path, imported] of [...UPWARD, ...DOWNWARD]) {
    write(path, `import * as imported from '${imported}';\nexport const value = imported;\n`);
  }
  const { output } = await cruise(['src'], {
    baseDir: tree,
    validate: true,
    ruleSet: { forbidden },
    tsPreCompilationDeps: true,
    doNotFollow: { path: 'node_modules' },
  });
  refused = new Map();
  for (const violation of (output as ICruiseResult).summary.violations) {
    if (!LAYER_RULES.has(violation.rule.name)) continue;
    refused.set(violation.from, [...(refused.get(violation.from) ?? []), violation.rule.name].sort());
  }
});

afterAll(() => {
  if (tree) rmSync(tree, { recursive: true, force: true });
});

describe('layer rule', () => {
  it.each(UPWARD)('refuses %s importing %s', (path, _imported, rules) => {
    expect(refused.get(path)).toEqual(rules);
  });

  it.each(DOWNWARD)('lets %s import %s', (path) => {
    expect(refused.get(path)).toBeUndefined();
  });

  it('finds nothing else to refuse in the tree', () => {
    const planted = new Set(UPWARD.map(([path]) => path));
    expect([...refused.keys()].filter((path) => !planted.has(path))).toEqual([]);
  });
});
