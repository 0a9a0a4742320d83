import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../data/types';
import { next_recurrence_date, next_recurring_task, normalize_recurrence } from './recurrence';

describe('next_recurrence_date', () => {
  it.each([
    ['2025-01-31', 'Daily', '2025-02-01'],
    ['2025-12-31', 'Daily', '2026-01-01'],
    ['2025-02-25', 'Weekly', '2025-03-04'],
    ['2025-01-31', 'Monthly', '2025-02-28'],
    ['2024-01-31', 'Monthly', '2024-02-29'],
    ['2025-04-30', 'Monthly', '2025-05-30'],
    ['2025-12-15', 'Monthly', '2026-01-15'],
    [' 2025-03-28 ', ' monthly ', '2025-04-28'],
    ['2025-02-30', 'Daily', null],
    ['02/03/2025', 'Daily', null],
    ['', 'Weekly', null],
    ['2025-01-01', 'None', null],
    ['2025-01-01', 'Yearly', null],
  ])('%s %s → %s', (date, repeat, expected) => {
    expect(next_recurrence_date(date, repeat)).toBe(expected);
  });

  it('normalises Repeat values', () => {
    expect(['none', 'DAILY', ' Weekly ', 'monthly', 'hourly', ''].map(normalize_recurrence)).toEqual([
      'None',
      'Daily',
      'Weekly',
      'Monthly',
      'None',
      'None',
    ]);
  });
});

function task(id: string, data: Record<string, string> | string): ModuleRecord {
  return {
    id,
    workspace_id: 'ws_1',
    module_id: 'tasks',
    data_json: typeof data === 'string' ? data : JSON.stringify(data),
    created_at: '',
    updated_at: '',
  };
}

describe('next_recurring_task', () => {
  const done = { task: 'Invoice run', due_date: '2025-01-31', status: 'Done', recurrence: 'monthly', extra: 'kept' };

  it('copies every field with the next date, To Do and the series links', () => {
    expect(next_recurring_task('rec_1', done, [])).toEqual({
      task: 'Invoice run',
      due_date: '2025-02-28',
      status: 'To Do',
      recurrence: 'Monthly',
      extra: 'kept',
      recurrence_from_task_id: 'rec_1',
      recurrence_series_id: 'rec_1',
    });
    const second = next_recurring_task('rec_2', { ...done, due_date: '2025-02-28', recurrence_series_id: 'rec_1' }, []);
    expect(second).toMatchObject({
      due_date: '2025-03-28',
      recurrence_series_id: 'rec_1',
      recurrence_from_task_id: 'rec_2',
    });
  });

  it.each([
    ['not repeating', { ...done, recurrence: 'None' }],
    ['cancelled', { ...done, status: 'Cancelled' }],
    ['still open', { ...done, status: 'In Progress' }],
    ['no due date', { ...done, due_date: '' }],
  ])('answers null when %s', (_name, data) => {
    expect(next_recurring_task('rec_1', data, [])).toBeNull();
  });

  it.each(['completed', ' CLOSED '])('treats status %s as finished', (status) => {
    expect(next_recurring_task('rec_1', { ...done, status }, [])).not.toBeNull();
  });

  it('answers null once a stored task follows from this one; unreadable tasks are skipped', () => {
    expect(
      next_recurring_task('rec_1', done, [task('rec_x', '{oops'), task('rec_2', { recurrence_from_task_id: 'rec_1' })]),
    ).toBeNull();
    expect(
      next_recurring_task('rec_1', done, [task('rec_x', '{oops'), task('rec_2', { recurrence_from_task_id: 'rec_9' })]),
    ).not.toBeNull();
  });
});
