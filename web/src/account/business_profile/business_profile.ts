// The business profile's rules: the recommended focus, the owner's priority, the Start Here
// plan and its progress, and the industry playbooks. Plain data in, plain data out.
import { industry_pack } from '../../data/catalogue';
import type { BusinessDna } from '../businesses/business_dna';

export type { BusinessDna } from '../businesses/business_dna';

export const MAX_FOCUS_MODULES = 4;

export const wizard_answers = {
  team_size: ['Solo', '2–5 people', '6–20 people', '21+ people'],
  sales_motion: [
    'Quotes / estimates',
    'Consultative pipeline',
    'Direct / simple sale',
    'Transactions / closings',
    'Mixed',
  ],
  delivery_model: [
    'Jobs / work orders',
    'Projects / milestones',
    'Transactions / closings',
    'Products / inventory',
    'Mixed',
  ],
  billing_timing: ['Upfront', 'Deposit + final payment', 'After delivery', 'Recurring / retainer', 'Flexible / varies'],
  average_sale: ['Under $500', '$500–$2,500', '$2,500–$10,000', '$10,000–$50,000', '$50,000+'],
  primary_goal: [
    'Grow sales',
    'Deliver work faster',
    'Improve cash flow',
    'Reduce operating chaos',
    'Build repeatable systems',
  ],
  biggest_constraint: [
    'Not enough leads',
    'Follow-up is inconsistent',
    'Scheduling / capacity',
    'Inventory / materials',
    'Cash collection',
    'Too little visibility',
    'Processes live in people’s heads',
  ],
} as const;

export type WizardQuestion = keyof typeof wizard_answers;
export type WizardAnswers = Record<WizardQuestion, string>;

type Answers = Pick<BusinessDna, 'primary_goal' | 'biggest_constraint' | 'delivery_model' | 'billing_timing'>;

function answered(profile: Answers) {
  return (...values: string[]) => values.includes(profile.primary_goal) || values.includes(profile.biggest_constraint);
}

/** The modules the profile points the owner to, at most four, in order of the rules. */
export function dna_focus_modules(profile: Answers): string[] {
  const picked: string[] = [];
  const add = (...ids: string[]) => {
    for (const id of ids) if (!picked.includes(id)) picked.push(id);
  };
  const any_of = answered(profile);
  if (any_of('Grow sales', 'Not enough leads', 'Follow-up is inconsistent')) add('pipeline', 'leads');
  if (any_of('Improve cash flow', 'Cash collection')) add('invoices');
  if (any_of('Deliver work faster', 'Scheduling / capacity')) {
    add(profile.delivery_model === 'Jobs / work orders' ? 'work-orders' : 'tasks', 'calendar');
  }
  if (any_of('Inventory / materials')) add('inventory', 'purchase-orders');
  if (any_of('Build repeatable systems', 'Processes live in people’s heads')) add('workflows');
  if (any_of('Reduce operating chaos', 'Too little visibility')) add('tasks');
  if (profile.billing_timing === 'Recurring / retainer') add('invoices');
  add('pipeline', 'tasks');
  return picked.slice(0, MAX_FOCUS_MODULES);
}

const PRIORITY_LABELS: readonly [string[], string][] = [
  [['Cash collection', 'Improve cash flow'], 'Collect cash faster'],
  [['Inventory / materials'], 'Control materials and inventory'],
  [['Scheduling / capacity', 'Deliver work faster'], 'Deliver work faster'],
  [['Processes live in people’s heads', 'Build repeatable systems'], 'Build repeatable systems'],
  [['Too little visibility', 'Reduce operating chaos'], 'Get the business organized'],
  [['Follow-up is inconsistent'], 'Follow up consistently'],
  [['Grow sales', 'Not enough leads'], 'Win more customers'],
];

/** What the owner said matters most, in the words of the main goals. */
export function priority_label(profile: Answers): string {
  const any_of = answered(profile);
  return PRIORITY_LABELS.find(([values]) => any_of(...values))?.[1] ?? 'Build operating momentum';
}

export const FOCUS_LABELS: Readonly<Record<string, string>> = {
  pipeline: 'Pipeline',
  leads: 'Leads',
  invoices: 'Invoices',
  'work-orders': 'Work Orders',
  tasks: 'Tasks',
  calendar: 'Calendar',
  inventory: 'Inventory',
  'purchase-orders': 'Purchasing',
  workflows: 'Workflows',
};

export function focus_label(module_id: string): string {
  return FOCUS_LABELS[module_id] ?? module_id;
}

export function focus_reason(module_id: string, profile: Answers): string {
  switch (module_id) {
    case 'pipeline':
    case 'leads':
      return profile.primary_goal === 'Grow sales' ? 'Support revenue growth' : 'Tighten lead follow-up';
    case 'invoices':
      return 'Protect cash flow';
    case 'work-orders':
      return 'Improve delivery readiness';
    case 'calendar':
      return 'Protect schedule capacity';
    case 'inventory':
    case 'purchase-orders':
      return 'Reduce material risk';
    case 'workflows':
      return 'Make the process repeatable';
    default:
      return 'Reduce operating friction';
  }
}

// ------------------------------------------------------------------------------------------
// Playbooks

export interface PlaybookStage {
  module: string;
  title: string;
  detail: string;
  outcome: string;
}

const stage = (module: string, title: string, detail: string, outcome: string): PlaybookStage => ({
  module,
  title,
  detail,
  outcome,
});

const PLAYBOOKS: Readonly<Record<string, readonly PlaybookStage[]>> = {
  'Home Services': [
    stage(
      'leads',
      'Capture demand',
      'Record the homeowner, source, urgency, and next follow-up.',
      'Qualify the opportunity',
    ),
    stage(
      'quotes',
      'Price the work',
      'Build the estimate with customer, line items, tax, and scope.',
      'Get owner/customer approval',
    ),
    stage(
      'jobs',
      'Create the job',
      'Accepted work moves into operations with the customer and quote lineage attached.',
      'Prepare execution',
    ),
    stage(
      'work-orders',
      'Make the work ready',
      'Assign technician, schedule the work, reserve parts, and confirm readiness.',
      'Complete the service safely',
    ),
    stage(
      'invoices',
      'Turn completion into cash',
      'Completed work prepares a draft invoice after inventory is consumed.',
      'Review, send, and collect',
    ),
  ],
  Consulting: [
    stage(
      'leads',
      'Capture the client need',
      'Track the prospect, source, value, and required follow-up.',
      'Qualify the opportunity',
    ),
    stage(
      'pipeline',
      'Advance the opportunity',
      'Move the deal through the consulting sales stages with a clear next action.',
      'Reach a decision',
    ),
    stage(
      'quotes',
      'Define scope and price',
      'Use the quote to record services, value, tax, and approval.',
      'Secure approval',
    ),
    stage(
      'projects',
      'Deliver the engagement',
      'Accepted consulting work becomes a linked project for execution.',
      'Manage milestones and commitments',
    ),
    stage(
      'invoices',
      'Bill the engagement',
      'Convert an accepted quote to a draft invoice when billing is ready.',
      'Protect cash flow',
    ),
  ],
  'Real Estate': [
    stage(
      'leads',
      'Capture the relationship',
      'Record buyer, seller, referral source, value, and next follow-up.',
      'Qualify the client',
    ),
    stage(
      'pipeline',
      'Move the opportunity',
      'Advance the client through the real-estate sales stages without treating a quote as a transaction.',
      'Reach Under Contract',
    ),
    stage(
      'transactions',
      'Open the transaction',
      'Under Contract creates the operational transaction record with linked client context.',
      'Run the closing process',
    ),
    stage(
      'calendar',
      'Protect critical dates',
      'Track inspections, deadlines, appointments, and closing dates.',
      'Avoid deadline risk',
    ),
    stage(
      'documents',
      'Keep the file complete',
      'Connect documents to the right customer or transaction.',
      'Preserve a clean record',
    ),
  ],
  'General Business': [
    stage(
      'leads',
      'Capture demand',
      'Record incoming opportunities and the next follow-up.',
      'Qualify the opportunity',
    ),
    stage('pipeline', 'Move the sale', 'Keep value, stage, owner, and close date visible.', 'Reach a decision'),
    stage(
      'quotes',
      'Confirm price and scope',
      'Create a customer-linked quote before delivery begins.',
      'Get approval',
    ),
    stage(
      'tasks',
      'Deliver the commitment',
      'Turn approved work into assigned, due-dated execution.',
      'Finish what was sold',
    ),
    stage(
      'invoices',
      'Collect the revenue',
      'Convert accepted quotes into draft invoices when billing is ready.',
      'Close the cash loop',
    ),
  ],
};

/** The five stages from demand to cash of the business type's pack. */
export function industry_playbook(industry: string): readonly PlaybookStage[] {
  return PLAYBOOKS[industry_pack(industry)] ?? PLAYBOOKS['General Business'];
}

/** The index of the stage marked "START HERE": the first whose module is in focus, else the first. */
export function recommended_stage(stages: readonly PlaybookStage[], focus_modules: readonly string[]): number {
  const index = stages.findIndex((entry) => focus_modules.includes(entry.module));
  return index < 0 ? 0 : index;
}

// ------------------------------------------------------------------------------------------
// Start Here

export type StartHereKind = 'foundation' | 'priority';

export interface StartHereAction {
  id: string;
  module: string;
  title: string;
  detail: string;
  action_label: string;
  kind: StartHereKind;
}

export interface StartHerePlan {
  pack: string;
  priority_label: string;
  intro: string;
  actions: StartHereAction[];
}

const OPPORTUNITY_DETAILS: Readonly<Record<string, string>> = {
  'Home Services': 'Capture the first service request, source, urgency, and next follow-up so demand has an owner.',
  'Real Estate': 'Capture the first buyer, seller, or referral opportunity before it turns into a transaction.',
  Consulting: 'Capture the first prospect and the next follow-up before work moves into the consulting pipeline.',
};

const PRIORITY_FOCUS_LABELS: ReadonlyMap<string, string> = new Map([
  ['pipeline', 'Pipeline'],
  ['tasks', 'Tasks'],
  ['calendar', 'Calendar'],
  ['invoices', 'Invoices'],
  ['inventory', 'Inventory'],
  ['workflows', 'Workflows'],
]);

type PriorityProfile = Answers & Pick<BusinessDna, 'focus_modules'>;

/** The third Start Here move: the one that serves the owner's priority. */
export function start_here_priority_action(pack: string, profile: PriorityProfile): StartHereAction {
  const any_of = answered(profile);
  const priority = (id: string, module: string, title: string, detail: string, action_label: string) => ({
    id,
    module,
    title,
    detail,
    action_label,
    kind: 'priority' as const,
  });
  if (any_of('Cash collection', 'Improve cash flow')) {
    return priority(
      'priority-cash',
      'invoices',
      'Know where cash will be collected',
      'Open Invoices so the owner knows where customer billing, balances, payment history, and collection work will live when money becomes due.',
      'Open Invoices',
    );
  }
  if (any_of('Inventory / materials')) {
    return priority(
      'priority-materials',
      'inventory',
      'Add the materials that can block work',
      'Start with the few parts or materials that matter most. This gives purchasing and work-readiness signals something real to watch.',
      'Open Inventory',
    );
  }
  if (any_of('Processes live in people’s heads', 'Build repeatable systems')) {
    return priority(
      'priority-systems',
      'workflows',
      'Automate one repeatable step',
      'Pick one small rule you would otherwise remember manually and turn it into a workflow before adding more automation.',
      'Open Workflows',
    );
  }
  if (any_of('Scheduling / capacity', 'Deliver work faster')) {
    const real_estate = pack === 'Real Estate';
    return priority(
      'priority-delivery',
      'calendar',
      real_estate ? 'Protect the next client deadline' : 'Protect the next delivery date',
      real_estate
        ? 'Put the next appointment, inspection, or critical client date on the calendar without inventing a transaction before the deal is under contract.'
        : 'Put the next real commitment on the calendar so capacity and due-date pressure become visible without bypassing the normal sales-to-work handoff.',
      'Open Calendar',
    );
  }
  if (any_of('Too little visibility', 'Reduce operating chaos')) {
    return priority(
      'priority-visibility',
      'tasks',
      'Create the owner’s first operating task',
      'Add one real commitment with an owner and due date. Business Pulse can then begin surfacing what needs attention instead of showing an empty system.',
      'Open Tasks',
    );
  }
  if (any_of('Follow-up is inconsistent')) {
    return priority(
      'priority-follow-up',
      'pipeline',
      'Give the first opportunity a next move',
      'Open Pipeline and make the next action visible so a promising lead does not depend on memory alone.',
      'Open Pipeline',
    );
  }
  if (any_of('Grow sales', 'Not enough leads')) {
    return priority(
      'priority-sales',
      'pipeline',
      'Move the first opportunity forward',
      'Open Pipeline to make value, stage, owner, and next action visible as soon as the first qualified opportunity appears.',
      'Open Pipeline',
    );
  }
  const first = profile.focus_modules.find((id) => PRIORITY_FOCUS_LABELS.has(id)) ?? 'tasks';
  const [module, label] = [first, PRIORITY_FOCUS_LABELS.get(first) ?? 'Tasks'];
  return priority(
    'priority-focus',
    module,
    `Open your first ${label} focus`,
    'Use the first recommended focus area from Business DNA. Ostrabel will become more useful as real operating records replace setup assumptions.',
    `Open ${label}`,
  );
}

/** The guide's pack, priority, introduction and three moves for a business type and profile. */
export function start_here_plan(industry: string, profile: PriorityProfile): StartHerePlan {
  const pack = industry_pack(industry);
  const noun = pack === 'Consulting' || pack === 'Real Estate' ? 'client' : 'customer';
  const label = priority_label(profile);
  return {
    pack,
    priority_label: label,
    intro: `You told Ostrabel that “${label}” matters most. Start with these three moves, then let Business Pulse take over as real records build up.`,
    actions: [
      {
        id: 'customer',
        module: 'contacts',
        title: `Add your first ${noun}`,
        detail: `Create the ${noun} record you expect to work with first. This becomes the shared identity for future sales, work, documents, and billing.`,
        action_label: 'Open Contacts',
        kind: 'foundation',
      },
      {
        id: 'opportunity',
        module: 'leads',
        title: 'Capture the first opportunity',
        detail:
          OPPORTUNITY_DETAILS[pack] ??
          'Capture the first opportunity and its next follow-up so revenue work starts with a clear owner.',
        action_label: 'Open Leads',
        kind: 'foundation',
      },
      start_here_priority_action(pack, profile),
    ],
  };
}

export interface StartHereStep extends StartHereAction {
  completed: boolean;
  evidence: number;
}

export interface StartHereProgress {
  actions: StartHereStep[];
  completed: number;
  total: number;
  all_complete: boolean;
}

/** Each move is done when its module holds at least one real record. */
export function start_here_progress(plan: StartHerePlan, counts: Readonly<Record<string, number>>): StartHereProgress {
  const actions = plan.actions.map((action) => {
    const count = counts[action.module];
    const completed = typeof count === 'number' && Number.isFinite(count) && count > 0;
    return { ...action, completed, evidence: completed ? Math.trunc(count) : 0 };
  });
  const completed = actions.filter((action) => action.completed).length;
  return { actions, completed, total: actions.length, all_complete: completed === actions.length };
}

const EVIDENCE_NOUNS: Readonly<Record<string, string>> = {
  contacts: 'contact record',
  leads: 'lead record',
  invoices: 'invoice record',
  inventory: 'inventory record',
  workflows: 'workflow',
  calendar: 'calendar record',
  tasks: 'task record',
  pipeline: 'pipeline record',
};

/** "contact records", "workflow": the kind of records a completed move was detected from. */
export function evidence_text(module_id: string, count: number): string {
  const noun = EVIDENCE_NOUNS[module_id] ?? `${module_id} record`;
  return `${noun}${count === 1 ? '' : 's'}`;
}

// ------------------------------------------------------------------------------------------
// Stored profile and wizard

/** The stored profile, or null when the text is missing or not a profile. */
export function parse_business_dna(text: string | null): BusinessDna | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const texts = [
    'team_size',
    'sales_motion',
    'delivery_model',
    'billing_timing',
    'average_sale',
    'primary_goal',
    'biggest_constraint',
  ] as const;
  if (texts.some((key) => typeof record[key] !== 'string')) return null;
  const focus = Array.isArray(record.focus_modules)
    ? record.focus_modules.filter((id): id is string => typeof id === 'string')
    : [];
  return {
    version: 1,
    team_size: record.team_size as string,
    sales_motion: record.sales_motion as string,
    delivery_model: record.delivery_model as string,
    billing_timing: record.billing_timing as string,
    average_sale: record.average_sale as string,
    primary_goal: record.primary_goal as string,
    biggest_constraint: record.biggest_constraint as string,
    completed_at: typeof record.completed_at === 'string' ? record.completed_at : '',
    updated_at: typeof record.updated_at === 'string' ? record.updated_at : '',
    focus_modules: focus.slice(0, MAX_FOCUS_MODULES),
  };
}

/** The wizard's first answers: the existing profile's, else the pack's usual shape. */
export function wizard_start_answers(industry: string, existing: BusinessDna | null): WizardAnswers {
  if (existing) {
    return {
      team_size: existing.team_size,
      sales_motion: existing.sales_motion,
      delivery_model: existing.delivery_model,
      billing_timing: existing.billing_timing,
      average_sale: existing.average_sale,
      primary_goal: existing.primary_goal,
      biggest_constraint: existing.biggest_constraint,
    };
  }
  const pack = industry_pack(industry);
  const by_pack = (values: Partial<Record<string, string>>, otherwise: string) => values[pack] ?? otherwise;
  return {
    team_size: 'Solo',
    sales_motion: by_pack(
      {
        'Real Estate': 'Transactions / closings',
        Consulting: 'Consultative pipeline',
        'Home Services': 'Quotes / estimates',
      },
      'Mixed',
    ),
    delivery_model: by_pack(
      {
        'Real Estate': 'Transactions / closings',
        Consulting: 'Projects / milestones',
        'Home Services': 'Jobs / work orders',
      },
      'Mixed',
    ),
    billing_timing: by_pack(
      { Consulting: 'Recurring / retainer', 'Home Services': 'After delivery' },
      'Flexible / varies',
    ),
    average_sale: '$500–$2,500',
    primary_goal: 'Grow sales',
    biggest_constraint: 'Too little visibility',
  };
}

/** The profile the wizard saves: first-save time kept, last-save time now, focus from the answers. */
export function profile_from_answers(answers: WizardAnswers, existing: BusinessDna | null, now: Date): BusinessDna {
  const at = now.toISOString();
  return {
    version: 1,
    ...answers,
    completed_at: existing?.completed_at || at,
    updated_at: at,
    focus_modules: dna_focus_modules(answers),
  };
}
