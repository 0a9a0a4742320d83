// The Workflows screen: the business's rules, newest first, with pause, enable and
// delete, and the dialog that creates a task rule.
import { useCallback, useEffect, useState } from 'react';
import type { Workflow, Workspace } from '../data/types';
import type { ModuleDefinition } from '../data/catalogue';
import {
  create_workflow,
  delete_workflow,
  is_read_only_business,
  list_workflows,
  set_workflow_enabled,
} from '../data/store';
import { READ_ONLY_BUSINESS_MESSAGE, error_text } from '../data/store/messages';
import { Modal, PageHeader } from '../ui';
import { workflow_is_enabled } from './run_rules';
import {
  type WorkflowRuleDraft,
  new_rule_draft,
  rule_modules,
  with_rule_module,
  workflow_from_draft,
} from './workflow_rule_form';
import './workflows.css';

export interface WorkflowsPageProps {
  workspace: Workspace;
  modules: readonly ModuleDefinition[];
}

function trigger_text(workflow: Workflow): string {
  return `When ${workflow.trigger_module}.${workflow.trigger_field} becomes ${workflow.trigger_value}`;
}

export function WorkflowsPage({ workspace, modules }: WorkflowsPageProps) {
  const [workflows, setWorkflows] = useState<Workflow[]>([]);
  const [error, setError] = useState('');
  const [draft, setDraft] = useState<WorkflowRuleDraft | null>(null);
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState('');

  const reload = useCallback(async () => {
    try {
      setWorkflows(await list_workflows(workspace.id));
      setError('');
    } catch (failure) {
      setError(error_text(failure) || 'Could not load workflows.');
    }
  }, [workspace.id]);

  useEffect(() => {
    setDraft(null);
    void reload();
  }, [reload]);

  const act = async (step: () => Promise<void>) => {
    try {
      await step();
    } catch (failure) {
      setError(error_text(failure));
    }
    await reload();
  };

  const toggle = (workflow: Workflow) => act(() => set_workflow_enabled(workflow.id, !workflow_is_enabled(workflow)));

  const remove = (workflow: Workflow) => {
    if (!window.confirm('Delete this workflow?')) return;
    void act(() => delete_workflow(workflow.id));
  };

  const save = async () => {
    if (!draft || saving) return;
    let fields;
    try {
      fields = workflow_from_draft(workspace.id, draft);
    } catch (failure) {
      setFormError(error_text(failure));
      return;
    }
    setSaving(true);
    try {
      await create_workflow(fields);
      setDraft(null);
      setFormError('');
      await reload();
    } catch (failure) {
      setFormError(error_text(failure));
    } finally {
      setSaving(false);
    }
  };

  // A Read only member sees the rules and changes none of them.
  const read_only = is_read_only_business(workspace.id);
  const choices = rule_modules(modules);
  const chosen = choices.find((module) => module.id === draft?.trigger_module);

  return (
    <div className="workflows-page">
      <PageHeader
        eyebrow="AUTOMATION ENGINE"
        title="Workflows"
        subtitle="Create rules that react to business data changes."
        actionLabel={read_only ? undefined : '+ New workflow'}
        actionTutorialId="new-workflows"
        onAction={() => {
          setFormError('');
          setDraft(new_rule_draft(modules));
        }}
      />
      {read_only ? <p className="muted">{READ_ONLY_BUSINESS_MESSAGE}</p> : null}
      {error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : null}
      {workflows.length === 0 ? (
        <div className="card empty-state">
          <h2>No workflows yet</h2>
          <p className="muted">Create a rule such as “when a lead becomes Qualified, create a follow-up task.”</p>
        </div>
      ) : (
        <div className="workflow-cards">
          {workflows.map((workflow) => {
            const enabled = workflow_is_enabled(workflow);
            return (
              <article key={workflow.id} className="card workflow-card">
                <div className="workflow-card-top">
                  <span className={enabled ? 'badge success' : 'badge'}>{enabled ? 'Active' : 'Paused'}</span>
                  <button
                    type="button"
                    className="button-ghost"
                    data-tutorial-id="toggle-workflows"
                    disabled={read_only}
                    onClick={() => void toggle(workflow)}
                  >
                    {enabled ? 'Pause' : 'Enable'}
                  </button>
                </div>
                <h2>{workflow.name}</h2>
                <p>{trigger_text(workflow)}</p>
                <p className="muted">Action: {workflow.action_type.replace(/_/g, ' ')}</p>
                <button
                  type="button"
                  className="button-danger"
                  data-tutorial-id="delete-workflows"
                  disabled={read_only}
                  onClick={() => remove(workflow)}
                >
                  Delete workflow
                </button>
              </article>
            );
          })}
        </div>
      )}
      {draft ? (
        <Modal
          title="New workflow"
          subtitle="Create a safe rule that creates a task."
          onClose={() => setDraft(null)}
          locked={saving}
        >
          <form
            className="form-grid workflow-form"
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              void save();
            }}
          >
            <label className="full-width">
              Workflow name
              <input
                required
                value={draft.name}
                onChange={(event) => setDraft({ ...draft, name: event.target.value })}
              />
            </label>
            <label>
              Module
              <select
                value={draft.trigger_module}
                onChange={(event) => setDraft(with_rule_module(draft, choices, event.target.value))}
              >
                {choices.length === 0 ? <option value={draft.trigger_module}>{draft.trigger_module}</option> : null}
                {choices.map((module) => (
                  <option key={module.id} value={module.id}>
                    {module.label}
                  </option>
                ))}
              </select>
            </label>
            <label>
              Field
              <select
                value={draft.trigger_field}
                onChange={(event) => setDraft({ ...draft, trigger_field: event.target.value })}
              >
                {!chosen || chosen.columns.length === 0 ? (
                  <option value={draft.trigger_field}>{draft.trigger_field}</option>
                ) : (
                  chosen.columns.map((column) => (
                    <option key={column.key} value={column.key}>
                      {column.label}
                    </option>
                  ))
                )}
              </select>
            </label>
            <label>
              Becomes
              <input
                value={draft.trigger_value}
                onChange={(event) => setDraft({ ...draft, trigger_value: event.target.value })}
              />
            </label>
            <label>
              Create task
              <input value={draft.task} onChange={(event) => setDraft({ ...draft, task: event.target.value })} />
            </label>
            <label>
              Due in days
              <input
                type="number"
                min={0}
                value={draft.due_days}
                onChange={(event) => setDraft({ ...draft, due_days: event.target.value })}
              />
            </label>
            {formError ? (
              <p className="alert full-width" role="alert">
                {formError}
              </p>
            ) : null}
            <div className="toolbar full-width">
              <button type="submit" className="button-primary" data-tutorial-id="save-workflows" disabled={saving}>
                Create workflow
              </button>
              <button type="button" className="button-ghost" onClick={() => setDraft(null)} disabled={saving}>
                Cancel
              </button>
            </div>
          </form>
        </Modal>
      ) : null}
    </div>
  );
}
