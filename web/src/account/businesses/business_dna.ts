// The operating profile written with a new business, from the two answers of the
// business forms and the industry's operating profile.
import { industry_terminology } from '../../data/catalogue';

export const BUSINESS_DNA_SETTING = 'business.dna.v1';
export const START_HERE_SETTING = 'business.start-here.v1';
export const WEBSITE_SETTING = 'business.website_url';

export const team_sizes = ['Solo', '2–5 people', '6–20 people', '21+ people'] as const;

export interface MainGoal {
  id: string;
  label: string;
  detail: string;
  primary_goal: string;
  biggest_constraint: string;
}

export const main_goals: readonly MainGoal[] = [
  {
    id: 'sales',
    label: 'Win more customers',
    detail: 'Improve lead flow and sales visibility.',
    primary_goal: 'Grow sales',
    biggest_constraint: 'Not enough leads',
  },
  {
    id: 'follow-up',
    label: 'Follow up consistently',
    detail: 'Stop leads and commitments from slipping through.',
    primary_goal: 'Grow sales',
    biggest_constraint: 'Follow-up is inconsistent',
  },
  {
    id: 'delivery',
    label: 'Deliver work faster',
    detail: 'Improve scheduling, readiness, and execution.',
    primary_goal: 'Deliver work faster',
    biggest_constraint: 'Scheduling / capacity',
  },
  {
    id: 'cash',
    label: 'Collect cash faster',
    detail: 'Make outstanding invoices and collections easier to manage.',
    primary_goal: 'Improve cash flow',
    biggest_constraint: 'Cash collection',
  },
  {
    id: 'visibility',
    label: 'Get the business organized',
    detail: 'See what needs attention without chasing information.',
    primary_goal: 'Reduce operating chaos',
    biggest_constraint: 'Too little visibility',
  },
  {
    id: 'systems',
    label: 'Build repeatable systems',
    detail: 'Turn tribal knowledge into dependable workflows.',
    primary_goal: 'Build repeatable systems',
    biggest_constraint: 'Processes live in people’s heads',
  },
  {
    id: 'materials',
    label: 'Control materials and inventory',
    detail: 'Reduce purchasing and stock surprises.',
    primary_goal: 'Deliver work faster',
    biggest_constraint: 'Inventory / materials',
  },
];

export const DEFAULT_TEAM_SIZE = 'Solo';
export const DEFAULT_GOAL_ID = 'visibility';

export interface BusinessDna {
  version: 1;
  team_size: string;
  sales_motion: string;
  delivery_model: string;
  billing_timing: string;
  average_sale: string;
  primary_goal: string;
  biggest_constraint: string;
  completed_at: string;
  updated_at: string;
  focus_modules: string[];
}

const MAX_FOCUS_MODULES = 4;

/** The focus written with a new business, from its goal, constraint and the industry's operating profile. */
export function creation_focus_modules(
  goal: string,
  constraint: string,
  delivery_module: string,
  billing: string,
): string[] {
  const picked: string[] = [];
  const add = (...ids: string[]) => {
    for (const id of ids) if (!picked.includes(id)) picked.push(id);
  };
  const any_of = (...values: string[]) => values.includes(goal) || values.includes(constraint);
  if (any_of('Grow sales', 'Not enough leads', 'Follow-up is inconsistent')) add('pipeline', 'leads');
  if (any_of('Improve cash flow', 'Cash collection')) add('invoices');
  if (any_of('Deliver work faster', 'Scheduling / capacity')) add(delivery_module || 'tasks', 'calendar');
  if (constraint === 'Inventory / materials') add('inventory', 'purchase-orders');
  if (any_of('Build repeatable systems', 'Processes live in people’s heads')) add('workflows');
  if (any_of('Reduce operating chaos', 'Too little visibility')) add('tasks');
  if (/recurring|retainer/i.test(billing)) add('invoices');
  add('pipeline', 'tasks');
  return picked.slice(0, MAX_FOCUS_MODULES);
}

export function build_business_dna(
  team_size: string,
  goal_id: string,
  industry: string,
  now: Date = new Date(),
): BusinessDna {
  if (!(team_sizes as readonly string[]).includes(team_size)) throw new Error('Choose a valid team size.');
  const goal = main_goals.find((entry) => entry.id === goal_id);
  if (!goal) throw new Error('Choose a valid operating priority.');
  const operating = industry_terminology(industry).operating;
  const at = now.toISOString();
  return {
    version: 1,
    team_size,
    sales_motion: operating.salesMotion,
    delivery_model: operating.deliveryModel,
    billing_timing: operating.billingTiming,
    average_sale: '$500–$2,500',
    primary_goal: goal.primary_goal,
    biggest_constraint: goal.biggest_constraint,
    completed_at: at,
    updated_at: at,
    focus_modules: creation_focus_modules(
      goal.primary_goal,
      goal.biggest_constraint,
      operating.deliveryModule,
      operating.billingTiming,
    ),
  };
}

/** The profile of a new business and the settings written with it, in writing order. */
export function initial_business_settings(
  team_size: string,
  goal_id: string,
  industry: string,
  now: Date = new Date(),
) {
  const profile = build_business_dna(team_size, goal_id, industry, now);
  const settings: [string, string][] = [
    [BUSINESS_DNA_SETTING, JSON.stringify(profile)],
    [START_HERE_SETTING, 'active'],
  ];
  return { profile, settings };
}
