import { describe, expect, it } from 'vitest';
import { sources_payload, summary_lines, toggle_source } from './history_sources';
import type { HistorySource } from './report_types';

function source(key: string, version = 1): HistorySource {
  return { source_key: key, label: key, module_id: 'jobs', updated_at: '', summary: {}, version };
}

describe('history sources', () => {
  it('selects at most 12 records; a 13th tick changes nothing and an untick frees a place', () => {
    let selected: string[] = [];
    for (let n = 1; n <= 13; n += 1) selected = toggle_source(selected, `k${n}`);
    expect(selected).toHaveLength(12);
    expect(selected).not.toContain('k13');
    selected = toggle_source(selected, 'k3');
    expect(toggle_source(selected, 'k13')).toContain('k13');
  });

  it('sends the selected candidates with their versions in the list order', () => {
    const candidates = [source('a', 3), source('b', 1), source('c', 7)];
    expect(sources_payload(['c', 'a'], candidates)).toEqual([
      { source_key: 'a', version: 3 },
      { source_key: 'c', version: 7 },
    ]);
  });

  it('refuses a selected key that is no longer among the candidates', () => {
    expect(() => sources_payload(['a', 'gone'], [source('a')])).toThrow(
      'A saved source is no longer in the available history. Reload and choose the records you reviewed.',
    );
  });

  it('shows the non-empty summary entries with blanks for underscores', () => {
    expect(summary_lines({ work_performed: 'Cleaned', root_cause: ' ', status: 'Done' })).toEqual([
      { name: 'work performed', value: 'Cleaned' },
      { name: 'status', value: 'Done' },
    ]);
  });
});
