// The page's check of backup bundles, driven by the fixture folder shared with the host.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { check_backup_bundle } from './bundle';

// The fixtures live at the repository root, beside the host's tests.
const BUNDLES = join(__dirname, '../../../tests/fixtures/bundles/');

function load_bundle(name: string): any {
  return JSON.parse(readFileSync(`${BUNDLES}${name}.json`, 'utf8'));
}

function answer(value: unknown): string {
  try {
    check_backup_bundle(value);
    return '';
  } catch (error) {
    return (error as Error).message;
  }
}

// Fixture name -> the page's answer ("" = accepted).
const EXPECTED: Record<string, string> = {
  sound: '',
  empty: '',
  version_2: 'Unsupported backup format.',
  version_string: 'Unsupported backup format.',
  version_missing: 'Unsupported backup format.',
  version_fraction: '', // 1.0 reads as the number 1
  not_an_object: 'Unsupported backup format.',
  exported_at_blank: 'Backup is corrupted: export timestamp is missing.',
  settings_missing: 'Backup is incomplete or corrupted.',
  records_row_not_object: 'Backup is corrupted: record ID is missing.',
  workspace_name_blank: 'Backup is corrupted: workspace ws_b name is missing.',
  workflow_trigger_value_null: 'Backup is corrupted: workflow wf_2 trigger value is missing.',
  workflow_enabled_true: 'Backup is corrupted: workflow wf_1 has an invalid enabled state.',
  run_attempts_negative: 'Backup is corrupted: workflow run run_1 has invalid attempts.',
  run_attempts_fraction: 'Backup is corrupted: workflow run run_1 has invalid attempts.',
  run_attempts_too_large: '', // a whole number for the page; only the host knows its column's range
  run_attempts_largest: '',
  run_finished_at_number: '', // the page does not check the nullable run columns
  setting_value_number: 'Backup is corrupted: setting currency has an invalid value.',
  record_data_array: 'Backup is corrupted: record rec_2 data contains invalid JSON.',
  record_data_brace: 'Backup is corrupted: record rec_2 data contains invalid JSON.',
  workflow_config_null: 'Backup is corrupted: workflow wf_1 action config contains invalid JSON.',
  record_missing_workspace: 'Backup is corrupted: record rec_2 references missing workspace ws_zz.',
  record_duplicate_id: 'Backup is corrupted: duplicate record ID rec_1.',
  // References of every row are checked before duplicates.
  record_duplicate_then_missing_workspace: 'Backup is corrupted: record rec_3 references missing workspace ws_zz.',
  workspace_duplicate_id: 'Backup is corrupted: duplicate workspace ID ws_a.',
  run_missing_workflow: 'Backup is corrupted: workflow run run_1 references missing workflow wf_zz.',
  run_wrong_workspace: 'Backup is corrupted: workflow run run_1 is linked to the wrong workspace.',
  run_duplicate_key: 'Backup is corrupted: duplicate workflow run key wf_1:rec_1:new.',
  setting_duplicate: 'Backup is corrupted: duplicate workspace setting ws_a\u0000currency.',
  workspace_extra_data_json: '', // members beyond the columns are ignored
};

describe('check_backup_bundle', () => {
  it.each(Object.entries(EXPECTED))('answers the %s fixture with its message', (name, expected) => {
    const bundle = load_bundle(name);
    const before = JSON.stringify(bundle);
    expect(answer(bundle)).toBe(expected);
    expect(JSON.stringify(bundle)).toBe(before);
  });

  it('has an expected answer for every fixture of the shared folder', () => {
    const names = readdirSync(BUNDLES)
      .filter((f) => f.endsWith('.json'))
      .map((f) => f.slice(0, -5));
    expect(names.sort()).toEqual(Object.keys(EXPECTED).sort());
  });

  it('answers the very value it was given', () => {
    const bundle = load_bundle('sound');
    expect(check_backup_bundle(bundle)).toBe(bundle);
  });

  it.each([null, undefined, 1, 'text', [], { version: 1 }])('refuses %j', (value) => {
    const expected =
      value !== null && typeof value === 'object' && !Array.isArray(value)
        ? 'Backup is incomplete or corrupted.'
        : 'Unsupported backup format.';
    expect(answer(value)).toBe(expected);
  });

  it('accepts a rule that watches any field with any value, but not one without the texts', () => {
    const bundle = load_bundle('sound');
    bundle.workflows[0].trigger_field = '';
    bundle.workflows[0].trigger_value = '  ';
    expect(answer(bundle)).toBe('');
    delete bundle.workflows[0].trigger_field;
    expect(answer(bundle)).toBe('Backup is corrupted: workflow wf_1 trigger field is missing.');
  });

  it.each([
    ['workspaces', 0, 'industry', '\u00a0\u3000', 'Backup is corrupted: workspace ws_a industry is missing.'],
    ['workspaces', 0, 'created_at', undefined, 'Backup is corrupted: workspace ws_a created time is missing.'],
    ['records', 0, 'module_id', 7, 'Backup is corrupted: record rec_1 module is missing.'],
    ['records', 1, 'updated_at', '', 'Backup is corrupted: record rec_2 updated time is missing.'],
    ['records', 0, 'data_json', ' ', 'Backup is corrupted: record rec_1 data is missing.'],
    ['records', 0, 'data_json', 'null', 'Backup is corrupted: record rec_1 data contains invalid JSON.'],
    ['workflows', 1, 'action_type', null, 'Backup is corrupted: workflow wf_2 action type is missing.'],
    ['workflows', 0, 'action_config_json', '', 'Backup is corrupted: workflow wf_1 action config is missing.'],
    ['workflows', 0, 'enabled', '1', 'Backup is corrupted: workflow wf_1 has an invalid enabled state.'],
    ['workflows', 0, 'workspace_id', 'ws_x', 'Backup is corrupted: workflow wf_1 references missing workspace ws_x.'],
    ['workflow_runs', 1, 'status', '', 'Backup is corrupted: workflow run run_2 status is missing.'],
    ['workflow_runs', 1, 'attempts', '0', 'Backup is corrupted: workflow run run_2 has invalid attempts.'],
    ['workflow_runs', 0, 'id', ' ', 'Backup is corrupted: workflow run ID is missing.'],
    [
      'workflow_runs',
      0,
      'workspace_id',
      'ws_x',
      'Backup is corrupted: workflow run run_1 references missing workspace ws_x.',
    ],
    ['settings', 2, 'setting_key', '', 'Backup is corrupted: setting key for workspace ws_a is missing.'],
    ['settings', 0, 'workspace_id', '', 'Backup is corrupted: setting workspace is missing.'],
    ['settings', 1, 'workspace_id', 'ws_x', 'Backup is corrupted: setting currency references missing workspace ws_x.'],
  ])('names the row: %s[%i].%s = %j', (array, index, column, value, expected) => {
    const bundle = load_bundle('sound');
    if (value === undefined) delete bundle[array][index][column];
    else bundle[array][index][column] = value;
    expect(answer(bundle)).toBe(expected);
  });

  it('reports duplicates only after every row of the array passed', () => {
    const bundle = load_bundle('sound');
    bundle.workflow_runs[1].id = 'run_1';
    bundle.workflow_runs[1].idempotency_key = 'wf_1:rec_1:new';
    expect(answer(bundle)).toBe('Backup is corrupted: duplicate workflow run ID run_1.');
    bundle.workflow_runs[1].id = 'run_2';
    expect(answer(bundle)).toBe('Backup is corrupted: duplicate workflow run key wf_1:rec_1:new.');
    bundle.workflows[1].id = 'wf_1';
    expect(answer(bundle)).toBe('Backup is corrupted: duplicate workflow ID wf_1.');
  });

  it('lets one setting key live in several businesses', () => {
    const bundle = load_bundle('sound');
    bundle.settings.push({ workspace_id: 'ws_b', setting_key: 'tagline', setting_value: '' });
    expect(answer(bundle)).toBe('');
  });
});
