import { describe, expect, it } from 'vitest';
import { new_rule_draft, workflow_from_draft } from './workflow_rule_form';

describe('new workflow form', () => {
  const draft = { ...new_rule_draft([]), name: '  Rule  ' };

  it.each(['', '0', '1.5', ' 3 '])('accepts due days %j', (due_days) => {
    expect(workflow_from_draft('ws_1', { ...draft, due_days })).toMatchObject({
      name: 'Rule',
      trigger_module: 'leads',
      trigger_field: 'stage',
    });
  });

  it.each(['-1', 'soon', 'Infinity'])('refuses due days %j', (due_days) => {
    expect(() => workflow_from_draft('ws_1', { ...draft, due_days })).toThrow(
      'Enter the days until the task is due as a number of 0 or more.',
    );
  });

  it('refuses a blank name', () => {
    expect(() => workflow_from_draft('ws_1', { ...draft, name: '   ' })).toThrow('Enter a workflow name.');
  });
});
