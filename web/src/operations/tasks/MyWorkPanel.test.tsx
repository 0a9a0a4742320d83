import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, list_module_records } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { engine_runs, fail_next_engine_run, hold_engine, reset_held_engine } from '../../test/held_engine';
import { MyWorkPanel } from './MyWorkPanel';

// The workflow engine, held or failing when a test asks (test/held_engine).
vi.mock('../../workflows/engine', async (original) =>
  (await import('../../test/held_engine')).with_held_engine(await original()),
);

// The queue's read, held when a test sets `queue_read_hold`; `queue_reads` counts the reads asked for.
let queue_read_hold: Promise<void> | null = null;
let queue_reads = 0;
vi.mock('./my_work_actions', async (original) => {
  const real = await original<typeof import('./my_work_actions')>();
  return {
    ...real,
    load_task_queue: async (...args: Parameters<typeof real.load_task_queue>) => {
      queue_reads += 1;
      await queue_read_hold;
      return real.load_task_queue(...args);
    },
  };
});

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

// The sidebar's business switcher, which the panel follows.
let switcher: HTMLElement;
beforeEach(() => {
  reset_held_engine();
  queue_read_hold = null;
  switcher = document.createElement('div');
  switcher.className = 'workspace-switcher';
  const select = document.createElement('select');
  const option = new Option('Northside Plumbing', biz.workspace_id, true, true);
  select.append(option);
  switcher.append(select);
  document.body.append(switcher);
});
afterEach(() => switcher.remove());

const runs_of = (record_id: string) => engine_runs((event) => event.recordId === record_id);

const stored_tasks = async () =>
  (await list_module_records(biz.workspace_id, 'tasks')).map(
    (row) => ({ id: row.id, ...JSON.parse(row.data_json) }) as Record<string, string>,
  );

async function open_panel() {
  const user = userEvent.setup();
  render(<MyWorkPanel />);
  await user.click(await screen.findByRole('button', { name: /^My Work/ }));
  return { user, panel: await screen.findByRole('dialog', { name: 'My Work task queue' }) };
}

describe('My Work saves', () => {
  it('takes a done task off the queue while its follow-up is held, then lists its next occurrence', async () => {
    const first = await create_module_record(biz.workspace_id, 'tasks', {
      task: 'Pay rent',
      due_date: '2025-01-31',
      status: 'To Do',
      recurrence: 'Monthly',
    });
    const { user, panel } = await open_panel();
    const card = (await within(panel).findByText('Pay rent')).closest('li') as HTMLElement;
    const release = hold_engine();
    await user.click(within(card).getByRole('button', { name: '✓ Done' }));

    await waitFor(() => expect(runs_of(first.id)).toBe(1));
    await waitFor(() => expect(within(panel).queryByText('Pay rent')).not.toBeInTheDocument());
    expect((await stored_tasks()).map((task) => task.status)).toEqual(['Done']);

    release();
    expect(await within(panel).findByText('Pay rent')).toBeInTheDocument();
    const tasks = await stored_tasks();
    expect(tasks).toHaveLength(2);
    expect(tasks.find((task) => task.id !== first.id)).toMatchObject({ due_date: '2025-02-28', status: 'To Do' });
    expect(within(panel).queryByRole('alert')).not.toBeInTheDocument();
  });

  it('keeps the queue in view while it is read again after a follow-up', async () => {
    for (const task of ['Pay rent', 'Call supplier'])
      await create_module_record(biz.workspace_id, 'tasks', {
        task,
        due_date: '2025-01-31',
        status: 'To Do',
        recurrence: task === 'Pay rent' ? 'Monthly' : 'None',
      });
    const { user, panel } = await open_panel();
    const card = (await within(panel).findByText('Pay rent')).closest('li') as HTMLElement;
    const release = hold_engine();
    await user.click(within(card).getByRole('button', { name: '✓ Done' }));
    await waitFor(() => expect(within(panel).queryByText('Pay rent')).not.toBeInTheDocument());
    await waitFor(() => expect(within(panel).queryByText('Refreshing your work queue…')).not.toBeInTheDocument());

    // The read after the follow-up is held: meanwhile the queue stays in view.
    let finish_read: () => void = () => undefined;
    queue_read_hold = new Promise<void>((resolve) => (finish_read = resolve));
    const reads_before = queue_reads;
    release();
    await waitFor(() => expect(queue_reads).toBe(reads_before + 1));
    expect(within(panel).queryByText('Refreshing your work queue…')).not.toBeInTheDocument();
    expect(within(panel).getByText('Call supplier')).toBeInTheDocument();
    finish_read();
    expect(await within(panel).findByText('Pay rent')).toBeInTheDocument();
    expect(within(panel).getByText('Call supplier')).toBeInTheDocument();
  });

  it('gives a quick add whose follow-up failed its text back; adding it again retries only the follow-up', async () => {
    const { user, panel } = await open_panel();
    const input = within(panel).getByLabelText('Quick add');
    await user.type(input, 'Order fittings');
    fail_next_engine_run(biz.workspace_id);
    await user.click(within(panel).getByRole('button', { name: '+ Add' }));

    expect(await within(panel).findByRole('alert')).toHaveTextContent(
      'The record was saved, but follow-up work could not finish. Retry this same form to finish without ' +
        'creating another record. The automation store is busy.',
    );
    expect(input).toHaveValue('Order fittings');
    expect(within(panel).getByText('Order fittings')).toBeInTheDocument();
    const [saved] = await stored_tasks();

    await user.click(within(panel).getByRole('button', { name: '+ Add' }));
    await waitFor(() => expect(runs_of(saved.id)).toBe(2));
    await waitFor(() => expect(input).toHaveValue(''));
    expect(await stored_tasks()).toHaveLength(1);
    expect(within(panel).queryByRole('alert')).not.toBeInTheDocument();
  });
});
