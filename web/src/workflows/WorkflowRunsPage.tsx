// The Workflow Runs screen: what automation ran, which record triggered it, and the
// owner-approved retry of failed or stale runs.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ModuleRecord, Workflow, WorkflowRun, Workspace } from '../data/types';
import { get_module_records, list_workflow_runs, list_workflows } from '../data/store';
import { error_text } from '../data/store/messages';
import { PageHeader, StatCards } from '../ui';
import { retry_workflow_run } from './retry';
import {
  retry_outcome_message,
  workflow_run_figures,
  workflow_run_rows,
  type WorkflowRunRow,
} from './workflow_runs_view';
import './workflows.css';

export interface WorkflowRunsPageProps {
  workspace: Workspace;
}

interface Loaded {
  runs: WorkflowRun[];
  workflows: Workflow[];
  records: ModuleRecord[];
}

const EMPTY: Loaded = { runs: [], workflows: [], records: [] };

// The runs, the rules, and only the records the runs name (of the modules some rule triggers
// on): at most one read of records, however many records those modules hold.
async function load_history(workspace_id: string): Promise<Loaded> {
  const [runs, workflows] = await Promise.all([list_workflow_runs(workspace_id), list_workflows(workspace_id)]);
  const modules = new Set(workflows.map((workflow) => workflow.trigger_module));
  const named = await get_module_records(
    workspace_id,
    runs.map((run) => run.source_record_id),
  );
  return { runs, workflows, records: named.filter((record) => modules.has(record.module_id)) };
}

const CONFIRM_TAIL =
  '\n\nOstrabel will use the current workflow configuration and current source record. Duplicate protection remains active.';

export function WorkflowRunsPage({ workspace }: WorkflowRunsPageProps) {
  const [loaded, setLoaded] = useState<Loaded>(EMPTY);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [retryError, setRetryError] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const latest = useRef(0);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    setLoading(true);
    try {
      const next = await load_history(workspace.id);
      if (ticket === latest.current) {
        setLoaded(next);
        setError('');
      }
    } catch (failure) {
      if (ticket === latest.current) setError(error_text(failure) || 'Could not load workflow history.');
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  }, [workspace.id]);

  useEffect(() => {
    setStatus('');
    setRetryError('');
    void reload();
  }, [reload]);

  const rows = workflow_run_rows(loaded.runs, loaded.workflows, loaded.records, Date.now());
  const figures = workflow_run_figures(rows);

  const recover = async (row: WorkflowRunRow) => {
    if (busy) return;
    const question = row.recovery === 'recover' ? 'Recover this stale automation?' : 'Retry this failed automation?';
    if (!window.confirm(question + CONFIRM_TAIL)) return;
    setBusy(row.run.id);
    setStatus('');
    setRetryError('');
    try {
      const result = await retry_workflow_run(row.run);
      setStatus(retry_outcome_message(result.workflowName, result.run));
    } catch (failure) {
      setRetryError(error_text(failure) || 'The workflow retry could not be completed.');
    } finally {
      setBusy(null);
      await reload();
    }
  };

  return (
    <div className="workflow-runs-page">
      <PageHeader
        eyebrow="AUDIT & RECOVERY"
        title="Workflow Runs"
        subtitle="See what automation ran, what business record triggered it, and safely recover failed work."
        actionLabel={loading ? 'Refreshing…' : 'Refresh'}
        actionTutorialId="refresh-workflow-runs"
        onAction={() => {
          if (!loading) void reload();
        }}
      />
      <StatCards
        className="stat-grid workflow-runs-figures"
        cards={[
          { label: 'Recent runs', value: figures.recent },
          { label: 'Failed', value: figures.failed },
          { label: 'Recoverable', value: figures.recoverable },
          { label: 'Recovery', value: 'Owner approved', text: true },
        ]}
      />
      {error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : null}
      {retryError ? (
        <p className="alert" role="alert">
          {retryError}
        </p>
      ) : null}
      {status ? (
        <p className="status-text success" role="status">
          {status}
        </p>
      ) : null}
      <div className="table-wrap">
        <table className="data-table workflow-runs-table">
          <thead>
            <tr>
              <th>Status</th>
              <th>Workflow</th>
              <th>Source record</th>
              <th>Attempts</th>
              <th>Started</th>
              <th>Error</th>
              <th>Recovery</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={7} className="muted">
                  No workflow runs yet.
                </td>
              </tr>
            ) : (
              rows.map((row) => (
                <tr key={row.run.id}>
                  <td>
                    <span className={row.run.status === 'success' ? 'badge success' : 'badge'}>{row.run.status}</span>
                  </td>
                  <td>
                    {row.workflowName}
                    <small>{row.trigger}</small>
                  </td>
                  <td>
                    {row.sourceTitle}
                    <small>
                      {row.sourceModule}
                      {row.sourceRemoved ? ' · source removed' : ''}
                    </small>
                  </td>
                  <td>{row.attempts}</td>
                  <td>{new Date(row.run.started_at).toLocaleString()}</td>
                  <td>{row.error}</td>
                  <td>
                    {row.recovery === 'retry' || row.recovery === 'recover' ? (
                      <button
                        type="button"
                        className="button-ghost"
                        data-tutorial-id="retry-workflow-runs"
                        disabled={busy !== null}
                        onClick={() => void recover(row)}
                      >
                        {busy === row.run.id ? 'Working…' : row.recovery === 'retry' ? 'Retry' : 'Recover'}
                      </button>
                    ) : row.recovery === 'in-progress' ? (
                      'In progress'
                    ) : (
                      '—'
                    )}
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      <p className="muted workflow-runs-note">
        Retry is intentionally blocked when a workflow is paused, its source record is missing, or the source record no
        longer matches the configured trigger.
      </p>
    </div>
  );
}
