import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ModuleDefinition } from '../../data/catalogue/types';
import {
  create_module_record,
  create_module_record_once,
  delete_module_record,
  list_module_records,
  update_module_record,
} from '../../data/store';
import type { ModuleRecord } from '../../data/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import { run_workflow_engine } from '../../workflows/engine';
import { get_module_record } from '../../workflows/store_step';
import { GenericRecordsPage } from './GenericRecordsPage';
import { FIRST_ROWS } from './use_record_list';

vi.mock('../../workflows/engine', async (original) => ({
  ...(await original<typeof import('../../workflows/engine')>()),
  run_workflow_engine: vi.fn(async () => ({ handoffFailures: [] })),
}));
const engine = vi.mocked(run_workflow_engine);

// The page's whole-module list and its read of one record, counted and still working.
vi.mock('../../data/store', async (original) => {
  const store = await original<typeof import('../../data/store')>();
  return {
    ...store,
    list_module_records: vi.fn(store.list_module_records),
    create_module_record_once: vi.fn(store.create_module_record_once),
  };
});
vi.mock('../../workflows/store_step', async (original) => {
  const step = await original<typeof import('../../workflows/store_step')>();
  return { ...step, get_module_record: vi.fn(step.get_module_record) };
});
const listed = vi.mocked(list_module_records);
const create_once = vi.mocked(create_module_record_once);
const read_one = vi.mocked(get_module_record);

const tasks: ModuleDefinition = {
  id: 'tasks',
  label: 'Tasks',
  description: 'Work that needs attention.',
  columns: [
    { key: 'task', label: 'Task', width: 260 },
    { key: 'due_date', label: 'Due Date', width: 140 },
    { key: 'status', label: 'Status', width: 120 },
    { key: 'assigned_to', label: 'Assigned To', width: 150 },
  ],
};

const biz = desktop_business_each_test('Plumber', { name: 'Northside Electric' });

type EngineRun = Parameters<typeof run_workflow_engine>[0];
type EngineReport = Awaited<ReturnType<typeof run_workflow_engine>>;

// What the engine does on its next run in this test's business. A save's follow-up of the test
// before may still run when this one starts: it runs in that test's business, so it neither
// takes what is meant for this test nor counts among this test's runs.
const next_runs: { workspace_id: string; run: (event: EngineRun) => Promise<EngineReport> }[] = [];
function engine_once(run: (event: EngineRun) => Promise<EngineReport>): void {
  next_runs.push({ workspace_id: biz.workspace_id, run });
}
/** The engine's runs in this test's business, in order. */
function runs_here(): EngineRun[] {
  return engine.mock.calls.map(([event]) => event).filter((event) => event.workspaceId === biz.workspace_id);
}

beforeEach(() => {
  engine.mockReset();
  next_runs.length = 0;
  engine.mockImplementation(async (event) => {
    const at = next_runs.findIndex((next) => next.workspace_id === event.workspaceId);
    if (at < 0) return { handoffFailures: [] };
    const [next] = next_runs.splice(at, 1);
    return next.run(event);
  });
  listed.mockClear();
  create_once.mockClear();
  read_one.mockClear();
});

async function open_page() {
  const user = userEvent.setup();
  render(<GenericRecordsPage workspace={biz.workspace} module={tasks} />);
  await waitFor(() => {
    expect(screen.queryByText('Loading local records…')).not.toBeInTheDocument();
    expect(screen.queryByText(/listing the rest/)).not.toBeInTheDocument();
  });
  return user;
}

// What the store holds, read beside the page so that the page's own lists can be counted.
function stored_tasks(): ModuleRecord[] {
  return biz.db
    .prepare("SELECT * FROM module_records WHERE workspace_id = ? AND module_id = 'tasks' ORDER BY updated_at DESC")
    .all(biz.workspace_id) as ModuleRecord[];
}

// Tasks listed in the given order (the first most recently updated); answers their ids.
function seed_tasks(...names: string[]): string[] {
  const insert = biz.db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
  return names.map((task, index) => {
    const at = new Date(Date.UTC(2026, 0, 1) - index * 1000).toISOString();
    insert.run(`rec_${index}`, biz.workspace_id, 'tasks', JSON.stringify({ task, status: 'To Do' }), at, at);
    return `rec_${index}`;
  });
}

// The engine's next run waits until the answered function is called.
function hold_engine(): () => Promise<void> {
  let finish: () => void = () => undefined;
  engine_once(
    () =>
      new Promise((resolve) => {
        finish = () => resolve({ handoffFailures: [] });
      }),
  );
  return async () => {
    await act(async () => {
      finish();
    });
  };
}

// A follow-up that writes to the saved record, as a hand-off linking it does.
function follow_up_assigns(person: string) {
  engine_once(async (event) => {
    const row = stored_tasks().find((candidate) => candidate.id === event.recordId) as ModuleRecord;
    await update_module_record(row.id, { ...JSON.parse(row.data_json), assigned_to: person }, row.data_json);
    return { handoffFailures: [] };
  });
}

function row_of(task: string): HTMLElement {
  return screen.getByText(task).closest('tr') as HTMLElement;
}

function shown_tasks(): string[] {
  return [...document.querySelectorAll('tr.record-row')].map((row) => row.querySelector('td')?.textContent ?? '');
}

describe('GenericRecordsPage listing', () => {
  it('shows the header, the columns, empty cells as a dash and the footer', async () => {
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Call back', status: 'To Do', extra: 'kept' });
    await open_page();
    expect(screen.getByRole('heading', { level: 1, name: 'Tasks' })).toBeInTheDocument();
    expect(screen.getByText('PLUMBER')).toBeInTheDocument();
    const header = screen.getByRole('button', { name: '+ New record' });
    expect(header).toHaveAttribute('data-tutorial-id', 'new-tasks');
    expect(screen.getByPlaceholderText('Search tasks...')).toHaveAttribute('data-tutorial-id', 'search-tasks');
    expect(await screen.findByText('Call back')).toBeInTheDocument();
    const row = screen.getByText('Call back').closest('tr') as HTMLElement;
    expect(within(row).getAllByText('—')).toHaveLength(2);
    expect(within(row).getByRole('button', { name: 'Edit' })).toHaveAttribute('data-tutorial-id', 'edit-tasks');
    expect(within(row).getByRole('button', { name: 'Delete' })).toHaveAttribute('data-tutorial-id', 'delete-tasks');
    expect(screen.getByText('1 record')).toBeInTheDocument();
    expect(screen.getByText('Northside Electric · Local data')).toBeInTheDocument();
    expect(screen.getByRole('columnheader', { name: 'Actions' })).toBeInTheDocument();
  });

  it('keeps the whole of a long value in its cell and shows it on hover', async () => {
    const notes = `Customer asked for ${'a very detailed explanation, '.repeat(12)}end.`;
    await create_module_record(biz.workspace_id, 'tasks', { task: notes, status: 'To Do' });
    await open_page();
    const cell = await screen.findByRole('cell', { name: notes });
    expect(cell).toHaveTextContent(notes);
    expect(cell).toHaveAttribute('title', notes);
    const row = cell.closest('tr') as HTMLElement;
    // An empty value shows a dash and has no title to show.
    expect(within(row).getAllByText('—')[0]).not.toHaveAttribute('title');
  });

  it('shows the empty state with its add button', async () => {
    const user = await open_page();
    expect(await screen.findByText('No records yet')).toBeInTheDocument();
    expect(screen.getByText('Add your first task record.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '+ Add record' }));
    const dialog = screen.getByRole('dialog', { name: 'New Task' });
    expect(
      within(dialog).getByText('Fill in what you know now; every field can be changed later.'),
    ).toBeInTheDocument();
    expect(dialog.textContent).not.toContain("this page's columns");
  });

  it('filters on every value of the data, ignoring case', async () => {
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Order pipe', status: 'To Do' });
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Call Mrs Diaz', notes: 'leaking VALVE' });
    const user = await open_page();
    await screen.findByText('Order pipe');
    await user.type(screen.getByPlaceholderText('Search tasks...'), 'valve');
    await waitFor(() => expect(screen.queryByText('Order pipe')).not.toBeInTheDocument());
    expect(screen.getByText('Call Mrs Diaz')).toBeInTheDocument();
    expect(screen.getByText('1 record')).toBeInTheDocument();
    // Typing filters the rows at hand; the module is listed once, when the page opens.
    expect(listed).toHaveBeenCalledTimes(1);
  });

  it('shows why the list could not load instead of loading for ever', async () => {
    biz.db.exec('DROP TABLE module_records');
    render(<GenericRecordsPage workspace={biz.workspace} module={tasks} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(/no such table/);
    expect(screen.queryByText('Loading local records…')).not.toBeInTheDocument();
  });

  it('draws only the rows in view of a long list', async () => {
    const db = biz.db;
    const insert = db.prepare('INSERT INTO module_records VALUES (?, ?, ?, ?, ?, ?)');
    db.transaction(() => {
      for (let i = 0; i < 2000; i += 1) {
        insert.run(
          `rec_${i}`,
          biz.workspace_id,
          'tasks',
          JSON.stringify({ task: `Task ${i}` }),
          '2026-01-01T00:00:00.000Z',
          '2026-01-01T00:00:00.000Z',
        );
      }
    })();
    await open_page();
    expect(screen.getByText('2000 records')).toBeInTheDocument();
    expect(document.querySelectorAll('tr.record-row').length).toBeLessThan(60);
  });
});

describe('GenericRecordsPage creating', () => {
  it('creates a record, runs the workflow engine on it and closes the form', async () => {
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const dialog = screen.getByRole('dialog', { name: 'New Task' });
    expect(
      within(dialog).getByText('Fill in what you know now; every field can be changed later.'),
    ).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Task')).toHaveFocus();
    expect(within(dialog).getByText('Status')).toHaveAttribute('data-tutorial-id', 'status-tasks');
    expect(within(dialog).getByText('Assigned To')).toHaveAttribute('data-tutorial-id', 'assign-tasks');
    await user.type(within(dialog).getByLabelText('Task'), 'Replace valve');
    await user.selectOptions(within(dialog).getByLabelText('Status'), 'In Progress');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(await screen.findByText('Replace valve')).toBeInTheDocument();
    const [stored] = stored_tasks();
    expect(JSON.parse(stored.data_json)).toEqual({
      task: 'Replace valve',
      due_date: '',
      status: 'In Progress',
      assigned_to: '',
    });
    await waitFor(() =>
      expect(engine).toHaveBeenCalledWith({
        workspaceId: biz.workspace_id,
        moduleId: 'tasks',
        recordId: stored.id,
        after: JSON.parse(stored.data_json),
      }),
    );
  });

  it('shows the row and closes the form before the follow-up has ended, then shows the row it left', async () => {
    seed_tasks('Older');
    let finish: () => void = () => undefined;
    engine_once(async (event) => {
      await new Promise<void>((resolve) => {
        finish = resolve;
      });
      const row = stored_tasks().find((candidate) => candidate.id === event.recordId) as ModuleRecord;
      await update_module_record(row.id, { ...JSON.parse(row.data_json), assigned_to: 'Dispatch desk' }, row.data_json);
      return { handoffFailures: [] };
    });
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'Fresh');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(shown_tasks()).toEqual(['Fresh', 'Older']));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(runs_here()).toHaveLength(1));
    // The follow-up is still held: the row shows the form's values.
    expect(within(row_of('Fresh')).queryByText('Dispatch desk')).not.toBeInTheDocument();
    await act(async () => {
      finish();
    });
    expect(await within(row_of('Fresh')).findByText('Dispatch desk')).toBeInTheDocument();
    expect(listed).toHaveBeenCalledTimes(1);
  });

  it('retries a failed follow-up without a second record, and refuses changed values', async () => {
    engine_once(() => Promise.reject(new Error('Rule broke.')));
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    let dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('Task'), 'Inspect boiler');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    // The form closed once the record was stored and opens again with why the follow-up failed.
    expect(
      await screen.findByText(
        'The record was saved, but follow-up work could not finish. Retry this same form to finish without creating another record. Rule broke.',
      ),
    ).toBeInTheDocument();
    dialog = await screen.findByRole('dialog', { name: 'New Task' });
    expect(within(dialog).getByLabelText('Task')).toHaveValue('Inspect boiler');
    expect(shown_tasks()).toEqual(['Inspect boiler']);

    await user.type(within(dialog).getByLabelText('Task'), '!');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      'This record was already saved. Restore the original form values to retry its follow-up, or close this form and edit the saved record.',
    );

    await user.type(within(dialog).getByLabelText('Task'), '{Backspace}');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(runs_here()).toHaveLength(2));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText(/Rule broke/)).not.toBeInTheDocument());
    expect(stored_tasks()).toHaveLength(1);
  });

  it('opens the form again with the notice of a hand-off that did not finish, and retries it', async () => {
    engine_once(async () => ({ handoffFailures: ['The job could not be created.'] }));
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'Book job');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    expect(
      await screen.findByText(
        'The record was saved, but its automatic next step did not finish. Save the record again to retry: The job could not be created.',
      ),
    ).toBeInTheDocument();
    const dialog = await screen.findByRole('dialog', { name: 'New Task' });
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(runs_here()).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(stored_tasks()).toHaveLength(1);
  });

  it('shows "Follow-up failed." when the engine gives no message', async () => {
    engine_once(() => Promise.reject(new Error('')));
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/another record\. Follow-up failed\.$/);
  });

  it('does not let the end of a follow-up close or fill a form opened after its save', async () => {
    const finish = hold_engine();
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'First');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(runs_here()).toHaveLength(1));
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await finish();
    await waitFor(() => expect(read_one).toHaveBeenCalled());
    expect(screen.getByRole('dialog', { name: 'New Task' })).toBeInTheDocument();
    expect(screen.getByLabelText('Task')).toHaveValue('');
  });

  it('opens a record saved a moment ago for editing once its follow-up has ended, as the follow-up left it', async () => {
    seed_tasks('Older');
    let finish: () => void = () => undefined;
    engine_once(async (event) => {
      await new Promise<void>((resolve) => {
        finish = resolve;
      });
      const row = stored_tasks().find((candidate) => candidate.id === event.recordId) as ModuleRecord;
      await update_module_record(row.id, { ...JSON.parse(row.data_json), assigned_to: 'Dispatch desk' }, row.data_json);
      return { handoffFailures: [] };
    });
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'Fresh');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(runs_here()).toHaveLength(1));
    await user.click(within(row_of('Fresh')).getByRole('button', { name: 'Edit' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await act(async () => {
      finish();
    });
    const dialog = await screen.findByRole('dialog', { name: 'Edit Task' });
    expect(within(dialog).getByLabelText('Assigned To')).toHaveValue('Dispatch desk');
  });
});

describe('GenericRecordsPage form as a dialog', () => {
  it('keeps the page behind out of reach, closes on Escape and gives the focus back', async () => {
    const user = await open_page();
    const add = screen.getByRole('button', { name: '+ New record' });
    await user.click(add);
    const dialog = screen.getByRole('dialog', { name: 'New Task' });
    expect(add.closest('[inert]')).not.toBeNull();
    expect(dialog.closest('[inert]')).toBeNull();
    await user.type(within(dialog).getByLabelText('Task'), 'Draft');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(add.closest('[inert]')).toBeNull();
    expect(add).toHaveFocus();
  });

  it('is not closed by Escape, the backdrop or × while its save runs', async () => {
    let finish: () => void = () => undefined;
    const real = create_once.getMockImplementation() as typeof create_module_record_once;
    create_once.mockImplementationOnce(async (...args) => {
      await new Promise<void>((resolve) => {
        finish = resolve;
      });
      return real(...args);
    });
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'First');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(create_once).toHaveBeenCalledTimes(1));
    await user.keyboard('{Escape}');
    await user.pointer({ keys: '[MouseLeft]', target: screen.getByTestId('modal-backdrop') });
    // × holds from the press on; it turns off once the dialog says that it is saving.
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByRole('dialog', { name: 'New Task' })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Close' })).toBeDisabled());
    await act(async () => {
      finish();
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(stored_tasks()).toHaveLength(1);
    await waitFor(() => expect(runs_here()).toHaveLength(1));
  });
});

describe('GenericRecordsPage editing and deleting', () => {
  it('keeps an unlisted status, saves the edit optimistically and runs the engine with before and after', async () => {
    const created = await create_module_record(biz.workspace_id, 'tasks', { task: 'Quote', status: 'Waiting' });
    const user = await open_page();
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit Task' });
    const status = within(dialog).getByLabelText<HTMLSelectElement>('Status');
    expect([...status.options].map((o) => o.text)).toEqual(['Select…', 'Waiting', 'To Do', 'In Progress', 'Done']);
    expect(status).toHaveValue('Waiting');
    await user.clear(within(dialog).getByLabelText('Task'));
    await user.type(within(dialog).getByLabelText('Task'), 'Quote sent');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(await screen.findByText('Quote sent')).toBeInTheDocument();
    await waitFor(() =>
      expect(engine).toHaveBeenCalledWith(
        expect.objectContaining({
          recordId: created.id,
          before: { task: 'Quote', status: 'Waiting' },
          after: { task: 'Quote sent', status: 'Waiting', due_date: '', assigned_to: '' },
        }),
      ),
    );
  });

  it('refuses an edit of a record changed meanwhile, with the store message', async () => {
    const created = await create_module_record(biz.workspace_id, 'tasks', { task: 'Quote' });
    const user = await open_page();
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    biz.db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run('{"task":"Other"}', created.id);
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/This record changed or is no longer available/);
    expect(runs_here()).toHaveLength(0);
  });

  it('lets an edit whose follow-up failed be retried from the same form', async () => {
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Quote' });
    engine_once(() => Promise.reject(new Error('Rule broke.')));
    const user = await open_page();
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Task'), ' now');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    expect(
      await screen.findByText(
        'The changes were saved, but follow-up work could not finish. Save this same form again to retry it. Rule broke.',
      ),
    ).toBeInTheDocument();
    const dialog = await screen.findByRole('dialog', { name: 'Edit Task' });
    expect(within(dialog).getByLabelText('Task')).toHaveValue('Quote now');
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(runs_here()).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(runs_here()[1]).toMatchObject({ before: { task: 'Quote' }, after: { task: 'Quote now' } });
    const [stored] = stored_tasks();
    expect(JSON.parse(stored.data_json).task).toBe('Quote now');
  });

  it('retries a failed follow-up without undoing what a finished next step wrote to the record', async () => {
    const saved = await create_module_record(biz.workspace_id, 'tasks', { task: 'Quote' });
    engine_once(async () => {
      const [row] = stored_tasks();
      await update_module_record(saved.id, { ...JSON.parse(row.data_json), pipeline_id: 'rec_deal' }, row.data_json);
      throw new Error('Rule broke.');
    });
    const user = await open_page();
    await user.click(await screen.findByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Task'), ' now');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    expect(await screen.findByText(/Save this same form again to retry it\. Rule broke\.$/)).toBeInTheDocument();
    const dialog = await screen.findByRole('dialog', { name: 'Edit Task' });
    await user.click(within(dialog).getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(runs_here()).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [stored] = stored_tasks();
    expect(JSON.parse(stored.data_json)).toMatchObject({ task: 'Quote now', pipeline_id: 'rec_deal' });
  });

  it('deletes only after confirmation and runs no workflow', async () => {
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Old task' });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const user = await open_page();
    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenCalledWith('Delete this record?');
    expect(stored_tasks()).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('Old task')).not.toBeInTheDocument());
    expect(stored_tasks()).toHaveLength(0);
    expect(runs_here()).toHaveLength(0);
  });

  it('says why a delete failed and keeps the row', async () => {
    await create_module_record(biz.workspace_id, 'tasks', { task: 'Stuck task' });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const user = await open_page();
    await screen.findByText('Stuck task');
    biz.db.exec(
      `CREATE TRIGGER no_delete BEFORE DELETE ON module_records BEGIN SELECT RAISE(ABORT, 'database is locked'); END`,
    );
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^The record was not deleted: .*database is locked/);
    expect(screen.getByText('Stuck task')).toBeInTheDocument();
  });
});

describe('GenericRecordsPage changes in place', () => {
  it('shows an edit as the stored row where it stood, without listing the module again', async () => {
    const [, second] = seed_tasks('First', 'Second', 'Third');
    follow_up_assigns('Dispatch desk');
    const user = await open_page();
    await user.click(within(row_of('Second')).getByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Task'), ', revised');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(shown_tasks()).toEqual(['First', 'Second, revised', 'Third']));
    // The follow-up's change shows: the row is the store's, not the form's copy.
    expect(await within(row_of('Second, revised')).findByText('Dispatch desk')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(listed).toHaveBeenCalledTimes(1);
    expect(read_one).toHaveBeenCalledWith(biz.workspace_id, 'tasks', second);
  });

  it('puts a new record first as stored, without listing the module again', async () => {
    seed_tasks('Older');
    follow_up_assigns('Dispatch desk');
    const user = await open_page();
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'Fresh');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(shown_tasks()).toEqual(['Fresh', 'Older']));
    expect(await within(row_of('Fresh')).findByText('Dispatch desk')).toBeInTheDocument();
    expect(screen.getByText('2 records')).toBeInTheDocument();
    expect(listed).toHaveBeenCalledTimes(1);
  });

  it('removes exactly the deleted row', async () => {
    const [, second] = seed_tasks('First', 'Second', 'Third');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const user = await open_page();
    await user.click(within(row_of('Second')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(shown_tasks()).toEqual(['First', 'Third']));
    expect(screen.getByText('2 records')).toBeInTheDocument();
    expect(stored_tasks().map((row) => row.id)).not.toContain(second);
    expect(stored_tasks()).toHaveLength(2);
    expect(listed).toHaveBeenCalledTimes(1);
  });

  it('removes the row of a record that its follow-up deleted', async () => {
    seed_tasks('First', 'Second');
    engine_once(async (event) => {
      await delete_module_record(event.recordId);
      return { handoffFailures: [] };
    });
    const user = await open_page();
    await user.click(within(row_of('Second')).getByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Task'), '!');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(shown_tasks()).toEqual(['First']));
    expect(listed).toHaveBeenCalledTimes(1);
  });

  it('lists the module again when the saved record cannot be read back', async () => {
    seed_tasks('First', 'Second');
    read_one.mockRejectedValueOnce(new Error('database is locked'));
    const user = await open_page();
    await user.click(within(row_of('Second')).getByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Task'), '!');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    // Listed again, the edited record is the most recently updated one.
    await waitFor(() => expect(shown_tasks()).toEqual(['Second!', 'First']));
    await waitFor(() => expect(runs_here()).toHaveLength(1));
    expect(listed).toHaveBeenCalledTimes(2);
  });
});

describe('GenericRecordsPage while the rest of a long list is on its way', () => {
  // More tasks than the first read brings: "Task 0" is the most recently updated.
  const many = Array.from({ length: FIRST_ROWS + 30 }, (_, index) => `Task ${index}`);

  // Lets the first read through and holds the read of the whole module, as the store answered
  // it when asked (before whatever the test does next), until `release` is called.
  function hold_the_rest(): () => void {
    let release = () => undefined as void;
    const released = new Promise<void>((resolve) => {
      release = resolve;
    });
    listed.mockImplementationOnce(async (_, __, limit) => stored_tasks().slice(0, limit));
    listed.mockImplementationOnce(async () => {
      const records = stored_tasks();
      await released;
      return records;
    });
    return release;
  }

  async function open_first_rows() {
    const user = userEvent.setup();
    render(<GenericRecordsPage workspace={biz.workspace} module={tasks} />);
    expect(await screen.findByText(`${FIRST_ROWS} records so far, listing the rest…`)).toBeInTheDocument();
    return user;
  }

  it('shows the first rows with the count so far, then every record', async () => {
    seed_tasks(...many);
    const release = hold_the_rest();
    await open_first_rows();
    expect(shown_tasks()[0]).toBe('Task 0');
    act(() => release());
    expect(await screen.findByText(`${many.length} records`)).toBeInTheDocument();
    expect(shown_tasks()[0]).toBe('Task 0');
    expect(listed).toHaveBeenCalledTimes(2);
  });

  it('answers a filter typed before the rest arrived over every record once it has', async () => {
    seed_tasks(...many.map((task, index) => (index === 3 || index === FIRST_ROWS + 20 ? `${task} needle` : task)));
    const release = hold_the_rest();
    const user = await open_first_rows();
    await user.type(screen.getByPlaceholderText('Search tasks...'), 'NEEDLE');
    await waitFor(() => expect(shown_tasks()).toEqual(['Task 3 needle']));
    act(() => release());
    await waitFor(() => expect(shown_tasks()).toEqual(['Task 3 needle', `Task ${FIRST_ROWS + 20} needle`]));
    expect(screen.getByText('2 records')).toBeInTheDocument();
  });

  it('keeps a save made meanwhile when the rest, read before it, arrives', async () => {
    const ids = seed_tasks(...many);
    const release = hold_the_rest();
    const user = await open_first_rows();
    await user.click(within(row_of('Task 1')).getByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Task'), ', revised');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(shown_tasks().slice(0, 3)).toEqual(['Task 0', 'Task 1, revised', 'Task 2']));
    act(() => release());
    expect(await screen.findByText(`${many.length} records`)).toBeInTheDocument();
    expect(shown_tasks().slice(0, 3)).toEqual(['Task 0', 'Task 1, revised', 'Task 2']);
    expect(listed).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(runs_here()).toHaveLength(1));
    // The row shows the record as the write stored it; the follow-up reads it again once it ends.
    await waitFor(() => expect(read_one).toHaveBeenCalledWith(biz.workspace_id, 'tasks', ids[1]));
    expect(shown_tasks().slice(0, 3)).toEqual(['Task 0', 'Task 1, revised', 'Task 2']);
  });

  it('keeps a new record and a delete made meanwhile when the rest, read before them, arrives', async () => {
    const ids = seed_tasks(...many);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const release = hold_the_rest();
    const user = await open_first_rows();
    await user.click(within(row_of('Task 2')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('Task 2')).not.toBeInTheDocument());
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.type(screen.getByLabelText('Task'), 'Fresh');
    await user.click(screen.getByRole('button', { name: 'Save record' }));
    await waitFor(() => expect(shown_tasks().slice(0, 4)).toEqual(['Fresh', 'Task 0', 'Task 1', 'Task 3']));
    act(() => release());
    expect(await screen.findByText(`${many.length} records`)).toBeInTheDocument();
    expect(shown_tasks().slice(0, 4)).toEqual(['Fresh', 'Task 0', 'Task 1', 'Task 3']);
    expect(stored_tasks().map((row) => row.id)).not.toContain(ids[2]);
    expect(listed).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(runs_here()).toHaveLength(1));
  });
});
