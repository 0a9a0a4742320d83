import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, list_module_records, update_module_record } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { set_open_record_handoff } from '../../records/open_record';
import { desktop_business_each_test } from '../../test/desktop_business';
import { engine_runs, fail_next_engine_run, hold_engine, reset_held_engine } from '../../test/held_engine';
import { DELETE_LOCKED_HINT } from './work_order_rules';
import { WorkOrdersPage } from './WorkOrdersPage';

// The workflow engine, held or failing when a test asks (test/held_engine).
vi.mock('../../workflows/engine', async (original) =>
  (await import('../../test/held_engine')).with_held_engine(await original()),
);

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

beforeEach(() => {
  reset_held_engine();
});

// The engine's runs for one record, as the page asked for them.
const runs_of = (record_id: string) => engine_runs((event) => event.recordId === record_id);

const data_of = (record: ModuleRecord) => JSON.parse(record.data_json) as RecordData;

async function open_page(on_open_service: (record: ModuleRecord) => void = () => undefined) {
  const user = userEvent.setup();
  render(
    <WorkOrdersPage
      workspace={biz.workspace}
      onOpenService={on_open_service}
      onDeleted={() => undefined}
      refreshVersion={0}
    />,
  );
  await waitFor(() => expect(screen.queryByText('Loading work orders…')).not.toBeInTheDocument());
  return user;
}

function row_of(text: string): HTMLElement {
  const cell = within(screen.getByRole('table', { name: 'Work orders' })).getByText(text);
  return cell.closest('tr') as HTMLElement;
}

const stored_orders = async () => (await list_module_records(biz.workspace_id, 'work-orders')).map(data_of);

describe('work-orders page', () => {
  it('finds the part by what is typed among hundreds of items, listing only the first matches', async () => {
    const insert = biz.db.prepare(
      'INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    biz.db.transaction(() => {
      for (let i = 0; i < 300; i += 1) {
        const at = new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString();
        const data = { sku: `SKU-${i}`, item: i === 3 ? 'Brass elbow' : `Fitting ${i}`, on_hand: '7', cost: '2' };
        insert.run(`rec_item_${i}`, biz.workspace_id, 'inventory', JSON.stringify(data), at, at);
      }
    })();
    const user = await open_page();
    await user.click(screen.getAllByRole('button', { name: '+ New work order' })[0]);
    const dialog = within(screen.getByRole('dialog', { name: 'New work order' }));
    await user.click(dialog.getByRole('button', { name: '+ Add part' }));
    const part = within(dialog.getByRole('group', { name: 'Part 1' }));
    const chooser = part.getByRole('combobox', { name: 'Inventory item' });
    await user.click(chooser);
    const offered = () => within(part.getByRole('listbox', { name: 'Inventory items' })).getAllByRole('option');
    await waitFor(() => expect(offered()).toHaveLength(50));
    expect(part.getByText('More items match: type more of the name.')).toBeInTheDocument();
    // The newest first: the item stored fourth is far past the first page.
    await user.type(chooser, 'brass');
    await waitFor(() => expect(offered().map((option) => option.textContent)).toEqual(['SKU-3 · Brass elbow']));
    await user.keyboard('{Enter}');
    expect(chooser).toHaveValue('SKU-3 · Brass elbow');
    expect(part.getByText('7')).toBeInTheDocument();
    await user.clear(chooser);
    await user.type(chooser, 'no such part');
    expect(await part.findByText('No item matches what is typed.')).toBeInTheDocument();
  });

  it('saves a work order with a part, reserves it and keeps it from being deleted', async () => {
    const valve = await create_module_record(biz.workspace_id, 'inventory', {
      sku: 'VAL-1',
      item: 'Valve',
      on_hand: '5',
      reserved: '0',
      cost: '4.10',
      price: '9',
    });
    const user = await open_page();
    expect(screen.getByText('No work orders yet')).toBeInTheDocument();

    await user.click(screen.getAllByRole('button', { name: '+ New work order' })[0]);
    const dialog = screen.getByRole('dialog', { name: 'New work order' });
    const save = within(dialog).getByRole('button', { name: 'Save work order' });
    expect(save).toBeDisabled();
    // Save says why it waits, naming the fields as the form shows them, and they are marked.
    expect(
      within(dialog).getByText(
        'Fill in Customer / site, Scheduled and Problem / complaint to save. Fields marked * are required.',
      ),
    ).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Problem / complaint').closest('.field')).toHaveClass('field-required');
    expect(within(dialog).getByLabelText('Customer / site').closest('.field')).toHaveClass('field-required');
    expect(within(dialog).getByLabelText('Site address').closest('.field')).not.toHaveClass('field-required');
    await user.type(within(dialog).getByLabelText('Customer / site'), 'Ada Park');
    fireEvent.change(within(dialog).getByLabelText('Scheduled'), { target: { value: '2025-03-14T10:00' } });
    expect(
      within(dialog).getByText('Fill in Problem / complaint to save. Fields marked * are required.'),
    ).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('Problem / complaint'), 'Leaking valve');
    expect(within(dialog).queryByText(/to save\. Fields marked/)).not.toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: '+ Add part' }));
    const part = within(dialog).getByRole('group', { name: 'Part 1' });
    await user.type(within(part).getByRole('combobox', { name: 'Inventory item' }), 'valve');
    await user.click(await within(part).findByRole('option', { name: 'VAL-1 · Valve' }));
    expect(within(part).getByRole('combobox', { name: 'Inventory item' })).toHaveValue('VAL-1 · Valve');
    expect(within(part).getByText('5')).toBeInTheDocument();
    await user.clear(within(part).getByLabelText('Qty'));
    await user.type(within(part).getByLabelText('Qty'), '2');
    expect(within(part).getByText('$8.20')).toBeInTheDocument();
    await user.click(save);

    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [order] = await stored_orders();
    expect(order).toMatchObject({
      customer: 'Ada Park',
      status: 'Scheduled',
      parts_cost: '8.20',
      parts_price: '18.00',
    });
    expect(order?.number).toMatch(/^WO-\d{8}-\d{6}$/);
    const row = row_of(order?.number ?? '');
    expect(within(row).getByText('Unreserved')).toBeInTheDocument();
    expect(within(row).getByText('$8.20')).toBeInTheDocument();
    expect(screen.getByText('1 work order')).toBeInTheDocument();

    await user.click(within(row).getByRole('button', { name: 'Reserve parts' }));
    await waitFor(() => expect(within(row_of(order?.number ?? '')).getByText('Reserved')).toBeInTheDocument());
    const reserved_row = row_of(order?.number ?? '');
    expect(within(reserved_row).queryByRole('button', { name: 'Reserve parts' })).toBeNull();
    expect(within(reserved_row).getByRole('button', { name: 'Release' })).toBeInTheDocument();
    const remove = within(reserved_row).getByRole('button', { name: 'Delete' });
    expect(remove).toBeDisabled();
    expect(remove).toHaveAttribute('title', DELETE_LOCKED_HINT);
    expect(within(reserved_row).getByRole('button', { name: 'Photo report' })).toBeDisabled();
    const item = (await list_module_records(biz.workspace_id, 'inventory')).find((record) => record.id === valve.id);
    expect(data_of(item as ModuleRecord)).toMatchObject({ on_hand: '5', reserved: '2' });
    expect(screen.getByText('Parts reserved').nextSibling).toHaveTextContent('1');

    // The form of a reserved work order keeps its lines as they are.
    await user.click(within(reserved_row).getByRole('button', { name: 'Edit' }));
    const edit = screen.getByRole('dialog', { name: 'Edit work order' });
    expect(
      within(edit).getByText('Inventory lines are locked because stock has already been reserved or consumed.'),
    ).toBeInTheDocument();
    expect(within(edit).queryByRole('button', { name: '+ Add part' })).toBeNull();
  });

  it('shows why a save failed and keeps the typed input', async () => {
    const record = await create_module_record(biz.workspace_id, 'work-orders', {
      number: 'WO-1',
      customer: 'Ada',
      scheduled: '2025-03-14T10:00',
      problem_complaint: 'Leak',
      status: 'Scheduled',
    });
    const user = await open_page();
    await user.click(within(row_of('WO-1')).getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit work order' });
    await update_module_record(record.id, { ...data_of(record), technician: 'Sam' }, record.data_json);
    await user.type(within(dialog).getByLabelText('Instructions / notes'), 'Gate code 4411');
    await user.click(within(dialog).getByRole('button', { name: 'Save work order' }));

    expect(await within(dialog).findByRole('alert')).toHaveTextContent(/changed/i);
    expect(within(dialog).getByLabelText('Instructions / notes')).toHaveValue('Gate code 4411');
    expect(within(dialog).getByRole('button', { name: 'Save work order' })).toBeEnabled();
    expect((await stored_orders())[0]).toMatchObject({ technician: 'Sam' });
  });

  // A work order as the form needs it to save.
  const stored_work_order = () =>
    create_module_record(biz.workspace_id, 'work-orders', {
      number: 'WO-1',
      customer: 'Ada',
      scheduled: '2025-03-14T10:00',
      problem_complaint: 'Leak',
      status: 'Scheduled',
    });

  it('closes the form and shows the row while the follow-up is held; an edit asked for meanwhile opens after it', async () => {
    const record = await stored_work_order();
    const user = await open_page();
    await user.click(within(row_of('WO-1')).getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit work order' });
    await user.type(within(dialog).getByLabelText('Instructions / notes'), 'Gate code 4411');
    const release = hold_engine();
    await user.click(within(dialog).getByRole('button', { name: 'Save work order' }));

    await waitFor(() => expect(runs_of(record.id)).toBe(1));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(row_of('WO-1')).toBeInTheDocument();
    expect((await stored_orders())[0]).toMatchObject({ customer: 'Ada' });
    expect(JSON.stringify(await stored_orders())).toContain('Gate code 4411');

    await user.click(within(row_of('WO-1')).getByRole('button', { name: 'Edit' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    release();
    const reopened = await screen.findByRole('dialog', { name: 'Edit work order' });
    expect(within(reopened).getByLabelText('Instructions / notes')).toHaveValue('Gate code 4411');
    expect(within(reopened).queryByRole('alert')).not.toBeInTheDocument();
  });

  it('deletes a work order asked to be deleted while its follow-up runs only once that has finished', async () => {
    const record = await stored_work_order();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const user = await open_page();
    await user.click(within(row_of('WO-1')).getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit work order' });
    await user.type(within(dialog).getByLabelText('Instructions / notes'), 'Gate code 4411');
    const release = hold_engine();
    await user.click(within(dialog).getByRole('button', { name: 'Save work order' }));
    await waitFor(() => expect(runs_of(record.id)).toBe(1));

    await user.click(within(row_of('WO-1')).getByRole('button', { name: 'Delete' }));
    expect(confirm).not.toHaveBeenCalled();
    expect(await stored_orders()).toHaveLength(1);
    release();
    await waitFor(() => expect(confirm).toHaveBeenCalledWith('Delete this work order?'));
    await waitFor(async () => expect(await stored_orders()).toHaveLength(0));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    confirm.mockRestore();
  });

  it('opens the form again when the follow-up fails; saving it again retries only the follow-up', async () => {
    const record = await stored_work_order();
    const user = await open_page();
    await user.click(within(row_of('WO-1')).getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit work order' });
    await user.type(within(dialog).getByLabelText('Instructions / notes'), 'Gate code 4411');
    fail_next_engine_run(biz.workspace_id);
    await user.click(within(dialog).getByRole('button', { name: 'Save work order' }));

    expect(
      await screen.findByText(
        'The changes were saved, but follow-up work could not finish. Save this same form again to retry it. ' +
          'The automation store is busy.',
      ),
    ).toBeVisible();
    const reopened = screen.getByRole('dialog', { name: 'Edit work order' });
    expect(within(reopened).getByLabelText('Instructions / notes')).toHaveValue('Gate code 4411');
    const updated_at = (await list_module_records(biz.workspace_id, 'work-orders'))[0]?.updated_at;

    await user.click(within(reopened).getByRole('button', { name: 'Save work order' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await waitFor(() => expect(runs_of(record.id)).toBe(2));
    expect((await list_module_records(biz.workspace_id, 'work-orders'))[0]?.updated_at).toBe(updated_at);
    expect(screen.queryByText(/follow-up work could not finish/)).not.toBeInTheDocument();
  });

  it('hands a work order to the technician from its row and from another page', async () => {
    const record = await create_module_record(biz.workspace_id, 'work-orders', { number: 'WO-7', job_id: 'job-1' });
    set_open_record_handoff(biz.workspace_id, 'work-orders', record.id);
    const opened: string[] = [];
    const user = await open_page((order) => opened.push(order.id));
    expect(opened).toEqual([record.id]);

    await user.click(within(row_of('WO-7')).getByRole('button', { name: 'Open service' }));
    expect(opened).toEqual([record.id, record.id]);

    await user.click(within(row_of('WO-7')).getByRole('button', { name: 'Photo report' }));
    const photos = screen.getByRole('dialog', { name: 'Job photo reports' });
    expect(
      within(photos).getByText('Open Ostrabel on the website and sign in to use shared photo reports.'),
    ).toBeInTheDocument();
    await user.click(within(photos).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
