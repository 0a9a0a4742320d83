// The Workflow Runs screen: rows, figures, and the owner's retry with its messages.
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { add_record, add_rule, stored_runs } from '../test/workflow_fixtures';
import { WorkflowRunsPage } from './WorkflowRunsPage';
import { run_workflow_engine } from './engine';
import { desktop_business_each_test } from '../test/desktop_business';

const biz = desktop_business_each_test('Plumber');

function insert_run(
  id: string,
  workflow_id: string,
  source: string,
  status: string,
  attempts: number,
  started_at: string,
  error: string | null = null,
) {
  biz.db
    .prepare('INSERT INTO workflow_runs VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL)')
    .run(id, workflow_id, biz.workspace_id, source, `${id}-key`, status, attempts, error, started_at);
}

describe('Workflow Runs screen', () => {
  it('says so when there are no runs', async () => {
    render(<WorkflowRunsPage workspace={biz.workspace} />);
    // The button reads "Refresh" again once the history has loaded.
    expect(await screen.findByRole('button', { name: 'Refresh' })).toHaveAttribute(
      'data-tutorial-id',
      'refresh-workflow-runs',
    );
    expect(screen.getByText('No workflow runs yet.')).toBeInTheDocument();
    expect(screen.getByText('AUDIT & RECOVERY')).toBeInTheDocument();
    expect(
      screen.getByText(
        'Retry is intentionally blocked when a workflow is paused, its source record is missing, or the source record no longer matches the configured trigger.',
      ),
    ).toBeInTheDocument();
  });

  it('shows each run with its rule, record, attempts and recovery, and the figures', async () => {
    const wf = await add_rule(biz.workspace_id, { name: 'Follow qualified' });
    const any = await add_rule(biz.workspace_id, { name: 'Any save', trigger_field: '' });
    const lead = await add_record(biz.workspace_id, 'leads', { lead: '  ', company: 'Acme Roofing' });
    const recent = new Date(Date.now() - 1000).toISOString();
    insert_run('run_ok', wf.id, lead.id, 'success', 1, '2026-01-01T10:00:00.000Z');
    insert_run('run_failed', wf.id, lead.id, 'failed', 2, '2026-01-01T10:01:00.000Z', 'Boom');
    insert_run('run_stale', any.id, 'rec_gone', 'running', 1, '2026-01-01T10:02:00.000Z');
    insert_run('run_busy', wf.id, lead.id, 'running', 1, recent);
    insert_run('run_done', wf.id, lead.id, 'failed', 5, '2026-01-01T10:03:00.000Z', 'Still failing');
    render(<WorkflowRunsPage workspace={biz.workspace} />);
    const table = await screen.findByRole('table');
    await within(table).findByText('Boom');
    const row_of = (text: string) => within(table).getByText(text).closest('tr') as HTMLElement;
    expect(row_of('Boom')).toHaveTextContent('Follow qualified');
    expect(row_of('Boom')).toHaveTextContent('leads.stage → Qualified');
    expect(row_of('Boom')).toHaveTextContent('Acme Roofing');
    expect(row_of('Boom')).toHaveTextContent('2 / 5');
    expect(within(row_of('Boom')).getByRole('button', { name: 'Retry' })).toHaveAttribute(
      'data-tutorial-id',
      'retry-workflow-runs',
    );
    expect(row_of('Still failing')).toHaveTextContent('5 / 5 · review required');
    expect(row_of('Still failing')).not.toHaveTextContent('Retry');
    const stale = row_of('rec_gone');
    expect(stale).toHaveTextContent('leads → any change');
    expect(stale).toHaveTextContent('leads · source removed');
    expect(within(stale).getByRole('button', { name: 'Recover' })).toBeInTheDocument();
    expect(within(table).getByText('In progress')).toBeInTheDocument();
    const figures = (label: string) =>
      screen.getByText(label, { selector: '.stat-label' }).parentElement as HTMLElement;
    expect(figures('Recent runs')).toHaveTextContent('5');
    expect(figures('Failed')).toHaveTextContent('2');
    expect(figures('Recoverable')).toHaveTextContent('2');
    expect(figures('Recovery')).toHaveTextContent('Owner approved');
  });

  it('retries after confirmation and reports the outcome; refusals show their message', async () => {
    const user = userEvent.setup();
    const wf = await add_rule(biz.workspace_id, { action_type: 'create_record', action_config_json: '{}' });
    const data = { lead: 'Roof', stage: 'Qualified' };
    const lead = await add_record(biz.workspace_id, 'leads', data);
    await run_workflow_engine({ workspaceId: biz.workspace_id, moduleId: 'leads', recordId: lead.id, after: data });
    render(<WorkflowRunsPage workspace={biz.workspace} />);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValue(true);
    await user.click(await screen.findByRole('button', { name: 'Retry' }));
    expect(confirm).toHaveBeenCalledWith(
      'Retry this failed automation?\n\nOstrabel will use the current workflow configuration and current source record. Duplicate protection remains active.',
    );
    expect(stored_runs(biz.db)[0].attempts).toBe(1);

    // Still failing: the line names the status and the error.
    await user.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Qualified follow-up retry finished with status failed: Workflow action is missing module_id.',
    );
    await waitFor(() => expect(screen.getByText('2 / 5')).toBeInTheDocument());

    biz.db
      .prepare('UPDATE workflows SET action_config_json = ? WHERE id = ?')
      .run('{"module_id":"tasks","field.task":"x"}', wf.id);
    await user.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Qualified follow-up completed successfully on attempt 3.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Retry' })).not.toBeInTheDocument());

    biz.db.prepare("UPDATE workflow_runs SET status = 'failed'").run();
    biz.db.prepare('UPDATE workflows SET enabled = 0').run();
    await user.click(screen.getByRole('button', { name: 'Refresh' }));
    await user.click(await screen.findByRole('button', { name: 'Retry' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This workflow is paused. Enable it before retrying the failed attempt.',
    );
  });

  it('shows a load failure', async () => {
    biz.db.exec('DROP TABLE workflow_runs');
    render(<WorkflowRunsPage workspace={biz.workspace} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(/workflow_runs/);
  });
});
