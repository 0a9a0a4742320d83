import { describe, expect, it } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { create_module_record, list_module_records, update_module_record } from '../../data/store';
import type { ModuleRecord, RecordData } from '../../data/types';
import { desktop_business_each_test } from '../../test/desktop_business';
import type { OpenServiceOrder } from './open_service';
import { TechnicianBar } from './TechnicianBar';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

const stored = async (): Promise<RecordData> => {
  const [record] = await list_module_records(biz.workspace_id, 'work-orders');
  return JSON.parse(record?.data_json ?? '{}') as RecordData;
};

// The bar as the shell holds it: the stored work order is replaced after each save.
function Shell({ record, saved }: { record: ModuleRecord; saved: (record: ModuleRecord) => void }) {
  const [order, set_order] = useState<OpenServiceOrder>({ workspace_id: biz.workspace_id, record, opening: 1 });
  const [expanded, set_expanded] = useState(true);
  return (
    <TechnicianBar
      order={order}
      expanded={expanded}
      onExpandChange={set_expanded}
      onSaved={(next) => {
        saved(next);
        set_order((current) => ({ ...current, record: next }));
      }}
      onUnsavedChange={() => undefined}
    />
  );
}

async function open_bar(data: RecordData) {
  const record = await create_module_record(biz.workspace_id, 'work-orders', data);
  const saves: ModuleRecord[] = [];
  const user = userEvent.setup();
  render(<Shell record={record} saved={(next) => saves.push(next)} />);
  return { user, saves, record };
}

describe('technician bar', () => {
  it('refuses a step with an empty required field, then marks it and moves on', async () => {
    const { user, saves } = await open_bar({ number: 'WO-1', customer: 'Ada', status: 'Draft' });
    const bar = screen.getByRole('region', { name: 'Active technician job' });
    expect(within(bar).getByText('ACTIVE TECHNICIAN JOB')).toBeInTheDocument();
    expect(within(bar).getByText('WO-1 · Draft')).toBeInTheDocument();
    const panel = within(bar).getByRole('region', { name: 'Technician workflow' });
    expect(within(panel).getByText('0%')).toBeInTheDocument();
    expect(within(panel).getByText('STEP 1 OF 11')).toBeInTheDocument();

    await user.click(within(panel).getByRole('button', { name: 'Mark Created' }));
    expect(within(panel).getByRole('alert')).toHaveTextContent('Complete this step: Problem / complaint.');
    expect(saves).toHaveLength(0);
    expect(await stored()).not.toHaveProperty('created_step_at');

    await user.type(within(panel).getByLabelText('Problem / complaint'), 'Leak');
    expect(bar).toHaveAttribute('data-cloud-refresh-protected', 'true');
    await user.click(within(panel).getByRole('button', { name: 'Mark Created' }));

    await waitFor(() => expect(within(panel).getByText('STEP 2 OF 11')).toBeInTheDocument());
    expect(within(panel).getByText('9%')).toBeInTheDocument();
    expect(saves).toHaveLength(1);
    expect(await stored()).toMatchObject({ service_stage: 'created', status: 'Draft', problem_complaint: 'Leak' });
    expect(bar).not.toHaveAttribute('data-cloud-refresh-protected');
    expect(within(panel).getByRole('button', { name: 'Mark Dispatched' })).toBeEnabled();
  });

  it('keeps the typed notes when the work order changed elsewhere', async () => {
    const { user, record } = await open_bar({ number: 'WO-2', customer: 'Ada', problem_complaint: 'Leak' });
    await update_module_record(record.id, { ...JSON.parse(record.data_json), technician: 'Sam' }, record.data_json);
    const panel = screen.getByRole('region', { name: 'Technician workflow' });
    await user.type(within(panel).getByLabelText('Equipment / asset'), 'Boiler');
    await user.click(within(panel).getByRole('button', { name: 'Save notes' }));

    expect(await within(panel).findByRole('alert')).toHaveTextContent('This work order changed on another page.');
    expect(within(panel).getByLabelText('Equipment / asset')).toHaveValue('Boiler');
    expect(await stored()).toMatchObject({ technician: 'Sam' });
    expect(await stored()).not.toHaveProperty('equipment_asset');
  });

  it('takes the stored work order after a step that failed past its write, so "Save notes" keeps it', async () => {
    // Parts that stock cannot cover: "Mark Completed" stores the work order as Completed, then
    // the use of its parts is refused.
    const item = await create_module_record(biz.workspace_id, 'inventory', {
      item: 'Seal kit',
      sku: 'SK-1',
      on_hand: '0',
      reserved: '0',
    });
    const { user } = await open_bar({
      number: 'WO-5',
      customer: 'Ada',
      problem_complaint: 'Leak',
      priority: 'Normal',
      status: 'Customer Sign-Off',
      service_stage: 'customer-sign-off',
      customer_approved_at: '2026-03-02T10:00:00.000Z',
      final_equipment_status: 'Operational',
      inventory_lines_json: JSON.stringify([{ id: 'l1', inventory_id: item.id, quantity: 2, unit_price: 9 }]),
    });
    const panel = screen.getByRole('region', { name: 'Technician workflow' });
    expect(within(panel).getByText('STEP 10 OF 11')).toBeInTheDocument();
    await user.click(within(panel).getByRole('button', { name: 'Mark Completed' }));
    expect(await within(panel).findByRole('alert')).toBeInTheDocument();
    const written = await stored();
    expect(written).toMatchObject({ status: 'Completed', service_stage: 'completed' });
    expect(written.completed_at).toMatch(/^\d{4}-/);

    await user.type(within(panel).getByLabelText('Recommendations / follow-up'), 'Order seals');
    await user.click(within(panel).getByRole('button', { name: 'Save notes' }));
    await waitFor(() => expect(within(panel).queryByRole('alert')).toBeNull());
    await waitFor(async () => expect(await stored()).toMatchObject({ recommendations: 'Order seals' }));
    expect(await stored()).toMatchObject({
      status: 'Completed',
      service_stage: 'completed',
      completed_at: written.completed_at,
      labor_hours: written.labor_hours,
    });
    // Completed can still be marked again to retry the parts.
    expect(within(panel).getByRole('button', { name: 'Mark Completed' })).toBeEnabled();
  });

  it('collapses to the bar and resumes', async () => {
    const { user } = await open_bar({ number: 'WO-3' });
    await user.click(screen.getByRole('button', { name: 'Keep working in other tabs' }));
    expect(screen.queryByRole('region', { name: 'Technician workflow' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Resume job' }));
    expect(screen.getByRole('region', { name: 'Technician workflow' })).toBeInTheDocument();
  });
});
