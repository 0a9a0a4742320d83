import { describe, expect, it } from 'vitest';
import { count_label } from './count_label';

describe('count_label', () => {
  it.each([
    [0, 'record', undefined, '0 records'],
    [1, 'record', undefined, '1 record'],
    [2, 'record', undefined, '2 records'],
    [2000, 'workflow run', undefined, '2000 workflow runs'],
    [1, 'entry', 'entries', '1 entry'],
    [3, 'entry', 'entries', '3 entries'],
  ])('%i %s', (count, singular, plural, expected) => {
    expect(count_label(count, singular, plural)).toBe(expected);
  });
});
