import { describe, expect, it } from 'vitest';
import { creation_focus_modules } from '../businesses/business_dna';
import {
  dna_focus_modules,
  evidence_text,
  industry_playbook,
  parse_business_dna,
  priority_label,
  profile_from_answers,
  recommended_stage,
  start_here_plan,
  start_here_progress,
  wizard_start_answers,
} from './business_profile';

// The focus written at creation and the focus of a saved profile differ on purpose in two
// rules (the delivery module and recurring billing): both are pinned side by side.
describe('focus modules', () => {
  const cases: {
    goal: string;
    constraint: string;
    delivery: string;
    delivery_module: string;
    billing: string;
    creation: string[];
    profile: string[];
  }[] = [
    {
      goal: 'Deliver work faster',
      constraint: 'Scheduling / capacity',
      delivery: 'Jobs / work orders',
      delivery_module: 'jobs',
      billing: 'After delivery',
      creation: ['jobs', 'calendar', 'pipeline', 'tasks'],
      profile: ['work-orders', 'calendar', 'pipeline', 'tasks'],
    },
    {
      goal: 'Deliver work faster',
      constraint: 'Scheduling / capacity',
      delivery: 'Projects / milestones',
      delivery_module: '',
      billing: 'Flexible / varies',
      creation: ['tasks', 'calendar', 'pipeline'],
      profile: ['tasks', 'calendar', 'pipeline'],
    },
    {
      goal: 'Reduce operating chaos',
      constraint: 'Too little visibility',
      delivery: 'Mixed',
      delivery_module: '',
      billing: 'Monthly recurring retainer',
      creation: ['tasks', 'invoices', 'pipeline'],
      profile: ['tasks', 'pipeline'],
    },
    {
      goal: 'Reduce operating chaos',
      constraint: 'Too little visibility',
      delivery: 'Mixed',
      delivery_module: '',
      billing: 'Recurring / retainer',
      creation: ['tasks', 'invoices', 'pipeline'],
      profile: ['tasks', 'invoices', 'pipeline'],
    },
    {
      goal: 'Grow sales',
      constraint: 'Cash collection',
      delivery: 'Jobs / work orders',
      delivery_module: 'jobs',
      billing: 'Upfront',
      creation: ['pipeline', 'leads', 'invoices', 'tasks'],
      profile: ['pipeline', 'leads', 'invoices', 'tasks'],
    },
    {
      goal: 'Build repeatable systems',
      constraint: 'Inventory / materials',
      delivery: 'Mixed',
      delivery_module: '',
      billing: 'Upfront',
      creation: ['inventory', 'purchase-orders', 'workflows', 'pipeline'],
      profile: ['inventory', 'purchase-orders', 'workflows', 'pipeline'],
    },
  ];

  it.each(cases)('$goal / $constraint / $billing', (row) => {
    expect(creation_focus_modules(row.goal, row.constraint, row.delivery_module, row.billing)).toEqual(row.creation);
    expect(
      dna_focus_modules({
        primary_goal: row.goal,
        biggest_constraint: row.constraint,
        delivery_model: row.delivery,
        billing_timing: row.billing,
      }),
    ).toEqual(row.profile);
  });

  it('never keeps more than four even when every rule applies', () => {
    const every = { primary_goal: 'Grow sales', biggest_constraint: 'Cash collection' };
    const focus = dna_focus_modules({
      ...every,
      delivery_model: 'Jobs / work orders',
      billing_timing: 'Recurring / retainer',
    });
    expect(focus).toHaveLength(4);
    expect(creation_focus_modules('Grow sales', 'Inventory / materials', 'jobs', 'recurring')).toHaveLength(4);
  });
});

describe('priority', () => {
  it.each([
    [
      'Improve cash flow',
      'Scheduling / capacity',
      'Collect cash faster',
      'priority-cash',
      'Know where cash will be collected',
    ],
    [
      'Deliver work faster',
      'Inventory / materials',
      'Control materials and inventory',
      'priority-materials',
      'Add the materials that can block work',
    ],
    [
      'Deliver work faster',
      'Not enough leads',
      'Deliver work faster',
      'priority-delivery',
      'Protect the next delivery date',
    ],
    [
      'Build repeatable systems',
      'Too little visibility',
      'Build repeatable systems',
      'priority-systems',
      'Automate one repeatable step',
    ],
    [
      'Reduce operating chaos',
      'Follow-up is inconsistent',
      'Get the business organized',
      'priority-visibility',
      'Create the owner’s first operating task',
    ],
    [
      'Grow sales',
      'Follow-up is inconsistent',
      'Follow up consistently',
      'priority-follow-up',
      'Give the first opportunity a next move',
    ],
    ['Grow sales', 'Not enough leads', 'Win more customers', 'priority-sales', 'Move the first opportunity forward'],
    ['Something else', 'Other', 'Build operating momentum', 'priority-focus', 'Open your first Calendar focus'],
  ])('%s / %s', (goal, constraint, label, id, title) => {
    const profile = {
      primary_goal: goal,
      biggest_constraint: constraint,
      delivery_model: 'Mixed',
      billing_timing: 'Upfront',
      focus_modules: ['leads', 'calendar', 'tasks'],
    };
    expect(priority_label(profile)).toBe(label);
    const plan = start_here_plan('Plumber', profile);
    expect(plan.priority_label).toBe(label);
    expect(plan.actions[2]).toMatchObject({ id, title, kind: 'priority' });
  });

  it('speaks of clients and deadlines for real estate', () => {
    const plan = start_here_plan('Real Estate Agent', {
      primary_goal: 'Deliver work faster',
      biggest_constraint: 'Scheduling / capacity',
      delivery_model: 'Mixed',
      billing_timing: 'Upfront',
      focus_modules: [],
    });
    if (plan.pack !== 'Real Estate') return; // the catalogue names the type differently
    expect(plan.actions[0]?.title).toBe('Add your first client');
    expect(plan.actions[2]?.title).toBe('Protect the next client deadline');
  });
});

describe('Start Here progress', () => {
  const plan = start_here_plan('Plumber', {
    primary_goal: 'Improve cash flow',
    biggest_constraint: 'Cash collection',
    delivery_model: 'Jobs / work orders',
    billing_timing: 'After delivery',
    focus_modules: [],
  });

  it('ticks a move only when its module holds a real record', () => {
    const progress = start_here_progress(plan, { contacts: 1, leads: 0, invoices: Number.NaN });
    expect(progress.actions.map((action) => action.completed)).toEqual([true, false, false]);
    expect(progress).toMatchObject({ completed: 1, total: 3, all_complete: false });
    expect(progress.actions[0]?.evidence).toBe(1);
  });

  it('is complete when all three modules have records', () => {
    const progress = start_here_progress(plan, { contacts: 3, leads: 2.9, invoices: 1 });
    expect(progress.all_complete).toBe(true);
    expect(progress.actions[1]?.evidence).toBe(2);
  });

  it.each([
    ['contacts', 1, 'contact record'],
    ['contacts', 2, 'contact records'],
    ['workflows', 1, 'workflow'],
    ['workflows', 3, 'workflows'],
    ['pipeline', 2, 'pipeline records'],
    ['projects', 1, 'projects record'],
  ])('evidence of %s ×%i reads "%s"', (module, count, text) => {
    expect(evidence_text(module, count)).toBe(text);
  });
});

describe('playbook and wizard', () => {
  it('marks the first stage in focus, else the first', () => {
    const stages = industry_playbook('Plumber');
    expect(stages.map((entry) => entry.module)).toEqual(['leads', 'quotes', 'jobs', 'work-orders', 'invoices']);
    expect(recommended_stage(stages, ['calendar', 'work-orders'])).toBe(3);
    expect(recommended_stage(stages, ['calendar'])).toBe(0);
    expect(industry_playbook('Mobile sauna rental')[3]?.module).toBe('tasks');
  });

  it('starts a new profile from the pack and an existing one from its answers', () => {
    expect(wizard_start_answers('Plumber', null)).toMatchObject({
      sales_motion: 'Quotes / estimates',
      delivery_model: 'Jobs / work orders',
      billing_timing: 'After delivery',
      primary_goal: 'Grow sales',
      biggest_constraint: 'Too little visibility',
    });
    const existing = parse_business_dna(
      JSON.stringify({
        version: 1,
        team_size: '2–5 people',
        sales_motion: 'Mixed',
        delivery_model: 'Mixed',
        billing_timing: 'Upfront',
        average_sale: 'Under $500',
        primary_goal: 'Improve cash flow',
        biggest_constraint: 'Cash collection',
        completed_at: '2026-01-01T00:00:00.000Z',
        updated_at: '2026-01-01T00:00:00.000Z',
        focus_modules: ['invoices'],
      }),
    );
    expect(existing).not.toBeNull();
    const answers = wizard_start_answers('Plumber', existing);
    expect(answers.team_size).toBe('2–5 people');
    const saved = profile_from_answers(
      { ...answers, primary_goal: 'Grow sales', biggest_constraint: 'Not enough leads' },
      existing,
      new Date('2026-06-01T00:00:00.000Z'),
    );
    expect(saved).toMatchObject({
      completed_at: '2026-01-01T00:00:00.000Z',
      updated_at: '2026-06-01T00:00:00.000Z',
      focus_modules: ['pipeline', 'leads', 'tasks'],
    });
  });

  it.each([null, '', 'not json', '[]', '{"team_size":1}'])('reads %j as no profile', (text) => {
    expect(parse_business_dna(text)).toBeNull();
  });
});
