import { describe, expect, it } from 'vitest';
import { in_time_zone, local } from '../../test/time_zone';
import {
  count_task_buckets,
  quick_due_date,
  sort_task_queue,
  task_due_bucket,
  task_is_open,
  task_queue_item,
  type TaskQueueItem,
} from './task_queue';
import { due_line, my_work_view, quick_task_data, related_line } from './my_work_view';

in_time_zone();

describe('task_is_open', () => {
  it.each([
    ['To Do', true],
    ['In Progress', true],
    ['', true],
    ['Waiting', true],
    ['Done', false],
    [' COMPLETED ', false],
    ['Closed', false],
    ['Cancelled', false],
    ['canceled ', false],
  ])('%j → %s', (status, open) => {
    expect(task_is_open(status)).toBe(open);
  });
});

describe('task_due_bucket', () => {
  it.each([
    ['2025-03-05', 'overdue'],
    ['2025-03-06', 'today'],
    [' 2025-03-06 ', 'today'],
    ['2025-03-07', 'upcoming'],
    ['2025-02-30', 'unscheduled'],
    ['02/03/2025', 'unscheduled'],
    ['2025-3-7', 'unscheduled'],
    ['', 'unscheduled'],
  ])('%j on 6 March → %s', (due, bucket) => {
    expect(task_due_bucket(due, local(2025, 3, 6, 23, 59))).toBe(bucket);
  });

  it('takes calendar days over the spring clock change', () => {
    // 9 March 2025 has 23 hours in New York.
    expect([local(2025, 3, 9, 1).getTimezoneOffset(), local(2025, 3, 9, 3).getTimezoneOffset()]).toEqual([300, 240]);
    const late = local(2025, 3, 9, 23, 30);
    expect(task_due_bucket('2025-03-09', late)).toBe('today');
    expect(task_due_bucket('2025-03-10', late)).toBe('upcoming');
    expect(task_due_bucket('2025-03-08', local(2025, 3, 9, 0, 30))).toBe('overdue');
    expect(quick_due_date('tomorrow', local(2025, 3, 9, 0, 30))).toBe('2025-03-10');
  });
});

describe('quick_due_date', () => {
  it.each([
    ['today', [2025, 1, 31, 8], '2025-01-31'],
    ['tomorrow', [2025, 1, 31, 8], '2025-02-01'],
    ['tomorrow', [2025, 12, 31, 23, 59], '2026-01-01'],
    ['none', [2025, 1, 31, 8], ''],
  ] as const)('%s on %j → %j', (choice, [year, month, day, hour, minute], expected) => {
    expect(quick_due_date(choice, local(year, month, day, hour, minute))).toBe(expected);
  });

  it('builds a quick-added task assigned to Owner with Medium priority', () => {
    expect(quick_task_data('  Call supplier ', 'none', local(2025, 1, 31))).toEqual({
      task: 'Call supplier',
      related_to: '',
      due_date: '',
      priority: 'Medium',
      status: 'To Do',
      assigned_to: 'Owner',
      recurrence: 'None',
    });
  });
});

function item(id: string, data: Record<string, string>, now = local(2025, 3, 6, 9)): TaskQueueItem {
  const made = task_queue_item(id, data, now);
  if (!made) throw new Error(`${id} is not open`);
  return made;
}

describe('the queue', () => {
  it('reads defaults and leaves finished tasks out', () => {
    expect(item('t1', {})).toMatchObject({
      task: 'Untitled task',
      priority: 'Medium',
      status: 'To Do',
      recurrence: 'None',
      bucket: 'unscheduled',
      sortTime: Number.MAX_SAFE_INTEGER,
    });
    expect(task_queue_item('t2', { status: 'canceled ' }, local(2025, 3, 6))).toBeNull();
    expect(item('t3', { due_date: '2025-03-06' }).sortTime).toBe(local(2025, 3, 6).getTime());
  });

  it('orders by bucket, then date, then urgent, high, medium, low and any other priority', () => {
    const queue = sort_task_queue([
      item('bad-date', { due_date: '2025-02-30', priority: 'Urgent' }),
      item('normal', { due_date: '2025-03-01', priority: 'Normal' }),
      item('low', { due_date: '2025-03-01', priority: 'low' }),
      item('upcoming', { due_date: '2025-03-08' }),
      item('today', { due_date: '2025-03-06', priority: 'Low' }),
      item('earlier', { due_date: '2025-02-20', priority: 'Low' }),
      item('medium', { due_date: '2025-03-01' }),
      item('urgent', { due_date: '2025-03-01', priority: 'URGENT' }),
      item('high', { due_date: '2025-03-01', priority: 'High' }),
    ]);
    expect(queue.map((entry) => entry.id)).toEqual([
      'earlier',
      'urgent',
      'high',
      'medium',
      'low',
      'normal',
      'today',
      'upcoming',
      'bad-date',
    ]);
    expect(count_task_buckets(queue)).toEqual({ overdue: 6, today: 1, upcoming: 1, unscheduled: 1, open: 9 });
  });

  it('shows unscheduled tasks only under All open', () => {
    const queue = sort_task_queue([
      item('late', { due_date: '2025-03-01' }),
      item('today', { due_date: '2025-03-06' }),
      item('soon', { due_date: '2025-03-09' }),
      item('whenever', { due_date: '02/03/2025' }),
    ]);
    const ids = (filter: Parameters<typeof my_work_view>[1]) =>
      my_work_view(queue, filter).items.map((entry) => entry.id);
    expect(ids('attention')).toEqual(['late', 'today']);
    expect(ids('today')).toEqual(['today']);
    expect(ids('overdue')).toEqual(['late']);
    expect(ids('upcoming')).toEqual(['soon']);
    expect(ids('all')).toEqual(['late', 'today', 'soon', 'whenever']);
    expect(my_work_view(queue, 'all').filters.map((entry) => `${entry.label} ${entry.count}`)).toEqual([
      'Attention 2',
      'Today 1',
      'Overdue 1',
      'Upcoming 1',
      'All open 4',
    ]);
  });
});

describe('task card texts', () => {
  it.each([
    ['2025-03-04', 'Due Mar 4'],
    ['2026-01-15', 'Due Jan 15, 2026'],
    ['02/03/2025', 'Due 02/03/2025'],
    ['', 'No due date'],
  ])('due %j → %j', (due, line) => {
    expect(due_line(due, local(2025, 3, 6), 'en-US')).toBe(line);
  });

  it.each([
    [{ related_to: 'Acme', assigned_to: 'Owner' }, 'Acme · Owner'],
    [{ related_to: '', assigned_to: 'Owner' }, 'No related record · Owner'],
    [{ related_to: 'Acme', assigned_to: '' }, 'Acme'],
  ])('%j → %j', (data, line) => {
    expect(related_line(item('t', data))).toBe(line);
  });
});
