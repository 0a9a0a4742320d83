// The "New workflow" form: its defaults, the module and field choices, and the rule it
// creates (always a task rule; no screen creates record rules).
import type { ModuleDefinition } from '../data/catalogue';
import type { WorkflowFields } from '../data/store';

export interface WorkflowRuleDraft {
  name: string;
  trigger_module: string;
  trigger_field: string;
  trigger_value: string;
  task: string;
  due_days: string;
}

export const RULE_NAME_REQUIRED_MESSAGE = 'Enter a workflow name.';
export const RULE_DUE_DAYS_MESSAGE = 'Enter the days until the task is due as a number of 0 or more.';

/** The modules a rule may watch: the business's modules except the workflow screens themselves. */
export function rule_modules(modules: readonly ModuleDefinition[]): ModuleDefinition[] {
  return modules.filter((module) => module.id !== 'workflows' && module.id !== 'workflow-runs');
}

export function new_rule_draft(modules: readonly ModuleDefinition[]): WorkflowRuleDraft {
  const first = rule_modules(modules)[0];
  return {
    name: '',
    trigger_module: first?.id ?? 'leads',
    trigger_field: first ? (first.columns[0]?.key ?? 'stage') : 'stage',
    trigger_value: 'Qualified',
    task: 'Follow up',
    due_days: '2',
  };
}

/** The draft watching another module: its field resets to that module's first column. */
export function with_rule_module(
  draft: WorkflowRuleDraft,
  modules: readonly ModuleDefinition[],
  module_id: string,
): WorkflowRuleDraft {
  const module = modules.find((candidate) => candidate.id === module_id);
  return { ...draft, trigger_module: module_id, trigger_field: module?.columns[0]?.key ?? '' };
}

/** The rule to store, or the sentence that says what to fix. */
export function workflow_from_draft(workspace_id: string, draft: WorkflowRuleDraft): WorkflowFields {
  const name = draft.name.trim();
  if (!name) throw new Error(RULE_NAME_REQUIRED_MESSAGE);
  const days = draft.due_days.trim();
  if (days !== '' && !(Number.isFinite(Number(days)) && Number(days) >= 0)) throw new Error(RULE_DUE_DAYS_MESSAGE);
  return {
    workspace_id,
    name,
    trigger_module: draft.trigger_module,
    trigger_field: draft.trigger_field,
    trigger_value: draft.trigger_value,
    action_type: 'create_task',
    action_config_json: JSON.stringify({
      task: draft.task,
      due_days: draft.due_days,
      priority: 'High',
      status: 'To Do',
    }),
    enabled: 1,
  };
}
