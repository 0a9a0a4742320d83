import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, list_module_records } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { run_workflow_engine } from '../../workflows/engine';
import { MyWorkPanel } from './MyWorkPanel';

// The workflow engine as it runs, failing once when asked to, or held until `hold` settles.
const engine = vi.hoisted(() => ({ fail_next: false, hold: null as Promise<void> | null }));
vi.mock('../../workflows/engine', async (original) => {
  const actual = await original<typeof import('../../workflows/engine')>();
  return {
    ...actual,
    run_workflow_engine: vi.fn((...args: Parameters<typeof actual.run_workflow_engine>) => {
      if (engine.fail_next) {
        engine.fail_next = false;
        return Promise.reject(new Error('The automation store is busy.'));
      }
      const held = engine.hold;
      return held ? held.then(() => actual.run_workflow_engine(...args)) : actual.run_workflow_engine(...args);
    }),
  };
});

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

// The sidebar's business switcher, which the panel follows.
let switcher: HTMLElement;
beforeEach(() => {
  engine.fail_next = false;
  engine.hold = null;
  switcher = document.createElement('div');
  switcher.className = 'workspace-switcher';
  const select = document.createElement('select');
  const option = new Option('Northside Plumbing', biz.workspace_id, true, true);
  select.append(option);
  switcher.append(select);
  document.body.append(switcher);
});
afterEach(() => switcher.remove());

const engine_runs = (record_id: string) =>
  vi.mocked(run_workflow_engine).mock.calls.filter(([event]) => event.recordId === record_id).length;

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
    let release = () => {};
    engine.hold = new Promise((resolve) => (release = resolve));
    await user.click(within(card).getByRole('button', { name: '✓ Done' }));

    await waitFor(() => expect(engine_runs(first.id)).toBe(1));
    await waitFor(() => expect(within(panel).queryByText('Pay rent')).not.toBeInTheDocument());
    expect((await stored_tasks()).map((task) => task.status)).toEqual(['Done']);

    release();
    expect(await within(panel).findByText('Pay rent')).toBeInTheDocument();
    const tasks = await stored_tasks();
    expect(tasks).toHaveLength(2);
    expect(tasks.find((task) => task.id !== first.id)).toMatchObject({ due_date: '2025-02-28', status: 'To Do' });
    expect(within(panel).queryByRole('alert')).not.toBeInTheDocument();
  });

  it('gives a quick add whose follow-up failed its text back; adding it again retries only the follow-up', async () => {
    const { user, panel } = await open_panel();
    const input = within(panel).getByLabelText('Quick add');
    await user.type(input, 'Order fittings');
    engine.fail_next = true;
    await user.click(within(panel).getByRole('button', { name: '+ Add' }));

    expect(await within(panel).findByRole('alert')).toHaveTextContent(
      'The record was saved, but follow-up work could not finish. Retry this same form to finish without ' +
        'creating another record. The automation store is busy.',
    );
    expect(input).toHaveValue('Order fittings');
    expect(within(panel).getByText('Order fittings')).toBeInTheDocument();
    const [saved] = await stored_tasks();

    await user.click(within(panel).getByRole('button', { name: '+ Add' }));
    await waitFor(() => expect(engine_runs(saved.id)).toBe(2));
    await waitFor(() => expect(input).toHaveValue(''));
    expect(await stored_tasks()).toHaveLength(1);
    expect(within(panel).queryByRole('alert')).not.toBeInTheDocument();
  });
});
