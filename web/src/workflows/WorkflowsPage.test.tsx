// The Workflows screen on the desktop back end: listing, the new-rule dialog, pause,
// enable and delete.
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { list_workflows, set_read_only_businesses } from '../data/store';
import { modules_for_industry } from '../data/catalogue';
import { add_rule } from '../test/workflow_fixtures';
import { WorkflowsPage } from './WorkflowsPage';
import { desktop_business_each_test } from '../test/desktop_business';

const biz = desktop_business_each_test('Plumber');

describe('Workflows screen', () => {
  it('shows the empty state and creates a task rule from the dialog', async () => {
    const user = userEvent.setup();
    const modules = modules_for_industry('Plumber');
    render(<WorkflowsPage workspace={biz.workspace} modules={modules} />);
    expect(screen.getByRole('heading', { name: 'Workflows' })).toBeInTheDocument();
    expect(screen.getByText('AUTOMATION ENGINE')).toBeInTheDocument();
    expect(await screen.findByText('No workflows yet')).toBeInTheDocument();
    expect(
      screen.getByText('Create a rule such as “when a lead becomes Qualified, create a follow-up task.”'),
    ).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: '+ New workflow' }));
    const dialog = screen.getByRole('dialog', { name: 'New workflow' });
    expect(within(dialog).getByText('Create a safe rule that creates a task.')).toBeInTheDocument();
    const module_select = within(dialog).getByLabelText<HTMLSelectElement>('Module');
    const first = modules[0];
    expect(module_select.value).toBe(first.id);
    expect([...module_select.options].map((option) => option.value)).not.toContain('workflows');
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Field').value).toBe(first.columns[0].key);
    expect(within(dialog).getByLabelText('Becomes')).toHaveValue('Qualified');
    expect(within(dialog).getByLabelText('Create task')).toHaveValue('Follow up');
    expect(within(dialog).getByLabelText('Due in days')).toHaveValue(2);

    await user.click(within(dialog).getByRole('button', { name: 'Create workflow' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Enter a workflow name.');
    expect(await list_workflows(biz.workspace_id)).toHaveLength(0);

    await user.selectOptions(module_select, 'leads');
    const leads = modules.find((module) => module.id === 'leads');
    expect(within(dialog).getByLabelText<HTMLSelectElement>('Field').value).toBe(leads?.columns[0].key);
    await user.selectOptions(within(dialog).getByLabelText('Field'), 'stage');
    await user.type(within(dialog).getByLabelText('Workflow name'), 'Qualified follow-up');
    await user.clear(within(dialog).getByLabelText('Create task'));
    await user.type(within(dialog).getByLabelText('Create task'), 'Call the lead');
    await user.click(within(dialog).getByRole('button', { name: 'Create workflow' }));

    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    const [stored] = await list_workflows(biz.workspace_id);
    expect(stored).toMatchObject({
      name: 'Qualified follow-up',
      trigger_module: 'leads',
      trigger_field: 'stage',
      trigger_value: 'Qualified',
      action_type: 'create_task',
      enabled: 1,
    });
    expect(JSON.parse(stored.action_config_json)).toEqual({
      task: 'Call the lead',
      due_days: '2',
      priority: 'High',
      status: 'To Do',
    });
    expect(await screen.findByText('When leads.stage becomes Qualified')).toBeInTheDocument();
    expect(screen.getByText('Action: create task')).toBeInTheDocument();
    expect(screen.getByText('Active')).toBeInTheDocument();
  });

  it('pauses, enables and deletes after confirmation', async () => {
    const user = userEvent.setup();
    await add_rule(biz.workspace_id, { name: 'Rule A' });
    render(<WorkflowsPage workspace={biz.workspace} modules={[]} />);
    await user.click(await screen.findByRole('button', { name: 'Pause' }));
    expect(await screen.findByText('Paused')).toBeInTheDocument();
    expect((await list_workflows(biz.workspace_id))[0].enabled).toBe(0);
    await user.click(screen.getByRole('button', { name: 'Enable' }));
    expect(await screen.findByText('Active')).toBeInTheDocument();

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    await user.click(screen.getByRole('button', { name: 'Delete workflow' }));
    expect(confirm).toHaveBeenCalledWith('Delete this workflow?');
    expect(await list_workflows(biz.workspace_id)).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Delete workflow' }));
    expect(await screen.findByText('No workflows yet')).toBeInTheDocument();
    expect(await list_workflows(biz.workspace_id)).toHaveLength(0);
  });

  it('offers leads and its stage field when the business has no modules', async () => {
    const user = userEvent.setup();
    render(<WorkflowsPage workspace={biz.workspace} modules={[]} />);
    await user.click(screen.getByRole('button', { name: '+ New workflow' }));
    expect(screen.getByLabelText<HTMLSelectElement>('Module').value).toBe('leads');
    expect(screen.getByLabelText<HTMLSelectElement>('Field').value).toBe('stage');
    await user.clear(screen.getByLabelText('Due in days'));
    await user.type(screen.getByLabelText('Workflow name'), 'x');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('shows a Read only member the rules with nothing to change them', async () => {
    await add_rule(biz.workspace_id, { name: 'Rule A' });
    set_read_only_businesses([biz.workspace_id]);
    try {
      render(<WorkflowsPage workspace={biz.workspace} modules={[]} />);
      expect(await screen.findByText('Rule A')).toBeInTheDocument();
      expect(
        screen.getByText('You have read-only access to this business. Ask the company owner for edit access.'),
      ).toBeInTheDocument();
      expect(screen.queryByRole('button', { name: '+ New workflow' })).toBeNull();
      expect(screen.getByRole('button', { name: 'Pause' })).toBeDisabled();
      expect(screen.getByRole('button', { name: 'Delete workflow' })).toBeDisabled();
    } finally {
      set_read_only_businesses([]);
    }
  });
});
