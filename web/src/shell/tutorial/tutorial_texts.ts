// What Tutorial Mode says on each page: the order of its pages, what each page is for, and the
// controls it points at in the record forms and on the pages, with what to check before using them.

export type TutorialSafety =
  'informational' | 'safe-action' | 'navigation' | 'destructive' | 'sensitive' | 'billing' | 'external-provider';

/** A control the tour explains: its `data-tutorial-id`, title, description and how risky it is. */
export interface TutorialControl {
  target: string;
  title: string;
  description: string;
  safety: TutorialSafety;
}

export const TUTORIAL_PAGE_ORDER: readonly string[] = [
  'dashboard',
  'businesses',
  'contacts',
  'leads',
  'pipeline',
  'tasks',
  'calendar',
  'quotes',
  'jobs',
  'work-orders',
  'materials',
  'inventory',
  'purchase-orders',
  'invoices',
  'expenses',
  'documents',
  'forms',
  'workflows',
  'workflow-runs',
  'reports',
  'employees',
  'team',
  'integrations',
  'vision',
  'settings',
  'switch-center',
];

/** Titles of the pages that are not modules of the business. */
export const TUTORIAL_GLOBAL_PAGE_TITLES: Readonly<Record<string, string>> = {
  dashboard: 'Home',
  businesses: 'Company & connections',
  reports: 'Reports',
  settings: 'Settings',
  vision: 'Vision · Job photos',
  'switch-center': 'Switch Center',
};

export const TUTORIAL_PAGE_EXPLANATIONS: Readonly<Record<string, string>> = {
  dashboard: 'See the active business and the work that needs attention. Use this as your daily starting point.',
  businesses:
    'Create or switch business workspaces and review company connections. Each business keeps its own records.',
  contacts: 'Keep customer details and related work in one history so the next person has context.',
  leads: 'Capture new requests and the next follow-up before an opportunity becomes a customer.',
  pipeline: 'Track opportunities by stage and see what needs the next sales action.',
  tasks: 'Assign and complete the follow-ups your team needs to handle.',
  calendar: 'Schedule visits, assign people and review conflicts before committing to an appointment.',
  quotes: 'Prepare an estimate and review its details before sending it to a customer.',
  invoices: 'Create invoices from completed work and review balances and payment records.',
  expenses: 'Record operating costs so they stay visible with the business history.',
  jobs: 'Organize customer work and carry it through the operating process.',
  'work-orders': 'Record the service performed, materials used and next action for a job.',
  materials: 'Track materials used in the work, when this tool is enabled for your business.',
  inventory: 'Review stock and availability before scheduling or using materials.',
  'purchase-orders': 'Order stock and confirm a delivery before quantities change.',
  documents: 'Keep files with the business records they support.',
  forms: 'Collect repeatable information in a consistent format.',
  workflows: 'Review automation rules before enabling or changing what they do.',
  'workflow-runs': 'Inspect what an automation attempted, completed or could not finish.',
  reports: 'Review business signals and open the records behind them.',
  team: 'Review employee access and assignments for this business.',
  employees: 'Review employee access and assignments for this business.',
  integrations: 'Check which connections are available and what each provider has confirmed.',
  settings:
    'Adjust workspace preferences and access backup tools. Restore requires the normal review and confirmation.',
  vision: 'Review photo documentation and findings before approving any report.',
  'switch-center': 'Move supported files and accounts into Ostrabel with a review step before using imported data.',
};

const c = (
  target: string,
  title: string,
  description: string,
  safety: TutorialSafety = 'informational',
): TutorialControl => ({ target, title, description, safety });

/** Controls inside each page's record forms, in the order the tour visits them. */
export const TUTORIAL_FORM_CONTROLS: Readonly<Record<string, readonly TutorialControl[]>> = {
  contacts: [
    c(
      'save-contacts',
      'Save a customer',
      'Save keeps the customer details you entered in this form. Check the name, phone and email first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  leads: [
    c(
      'status-leads',
      'Set the lead stage',
      'Choose how far this request has come, from a new inquiry to a qualified or lost lead. The stage decides which follow-up it needs next.',
    ),
    c(
      'assign-leads',
      'Assign the follow-up',
      'Name the person who contacts this lead next. Pick someone who can reach the customer before the follow-up date.',
    ),
    c(
      'save-leads',
      'Save the lead',
      'Save keeps the lead with its stage and follow-up. Check the contact details first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  pipeline: [
    c(
      'status-pipeline',
      'Set the pipeline stage',
      'Move the opportunity to the stage it has reached. A won or lost stage closes it in the pipeline view.',
    ),
    c(
      'save-pipeline',
      'Save the opportunity',
      'Save keeps the opportunity with its stage and value. Review the amount and close date first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  tasks: [
    c(
      'status-tasks',
      'Set task status',
      'Mark the task open, in progress or done. Completing a repeating task prepares its next occurrence.',
    ),
    c(
      'assign-tasks',
      'Assign the task',
      'Choose who is responsible for this task. Check that the person can finish it by the due date.',
    ),
    c(
      'save-tasks',
      'Save the task',
      'Save keeps the task with its due date and the person assigned. The tutorial will not save it for you.',
      'safe-action',
    ),
  ],
  calendar: [
    c(
      'status-calendar',
      'Set appointment status',
      'Mark the appointment scheduled, confirmed, completed or cancelled. Check the date and time before confirming it.',
    ),
    c(
      'assign-calendar',
      'Assign an employee',
      'Choose who attends this appointment. Review their other visits for conflicts before saving.',
    ),
    c(
      'save-calendar',
      'Save the appointment',
      'Save books the appointment with its time, place and crew. Review the details first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  quotes: [
    c(
      'status-quotes',
      'Set quote status',
      'Mark the quote as a draft, sent, accepted or declined. An accepted quote can move the work to its next step.',
    ),
    c(
      'save-quotes',
      'Save the quote',
      'Save keeps the quote with its customer and amount. Review the totals first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  invoices: [
    c(
      'status-invoices',
      'Set invoice status',
      'Mark the invoice as a draft, sent, paid or overdue. The status decides how its balance shows in reports.',
    ),
    c(
      'save-invoices',
      'Save the invoice',
      'Save keeps the invoice with its customer, amount and due date. Review the totals first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  expenses: [
    c(
      'save-expenses',
      'Save the expense',
      'Save records the cost with its date, vendor and amount. Check the amount first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  jobs: [
    c(
      'status-jobs',
      'Set job status',
      'Move the job from scheduled to in progress and completed. The status tells the team what still needs doing.',
    ),
    c(
      'save-jobs',
      'Save the job',
      'Save keeps the job with its customer, date and crew. Review the details first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  'work-orders': [
    c(
      'assign-work-orders',
      'Assign a technician',
      'Choose the technician responsible for this work order. Check their schedule before assigning the visit.',
    ),
    c(
      'status-work-orders',
      'Set work order status',
      'Mark the work order open, in progress or completed. Complete it only once the work and parts are recorded.',
    ),
    c(
      'add-part-work-orders',
      'Add a part',
      'Add the parts used on this job so stock and billing stay accurate. Check the quantity before adding it.',
    ),
    c(
      'save-work-orders',
      'Save the work order',
      'Save keeps the work order with its parts and notes. Review it first; the tutorial will not save for you.',
      'safe-action',
    ),
  ],
  inventory: [
    c(
      'save-inventory',
      'Save the item',
      'Save keeps the item with its SKU, cost and reorder point. Stock counts change only through recorded movements.',
      'safe-action',
    ),
  ],
  'purchase-orders': [
    c(
      'add-line-purchase-orders',
      'Add a purchase line',
      'Add an item and the quantity to order from the supplier. Check the unit cost before adding it.',
    ),
    c(
      'save-purchase-orders',
      'Create the purchase order',
      'Creating the order records what you plan to buy; stock changes only when a delivery is received. Review the lines first.',
      'safe-action',
    ),
  ],
  documents: [
    c(
      'save-documents',
      'Save the document record',
      'Save keeps the document record with the business records it supports. Check its name and links first.',
      'safe-action',
    ),
  ],
  forms: [
    c(
      'save-forms',
      'Save the form',
      'Save keeps the form so it can be filled in the same way each time. Review its fields first.',
      'safe-action',
    ),
  ],
  workflows: [
    c(
      'save-workflows',
      'Create the workflow',
      'Creating the workflow stores the rule with its trigger and action. Review both first; the tutorial will not create it for you.',
      'safe-action',
    ),
  ],
};

/** Controls on each page itself, in the order the tour visits them. */
export const TUTORIAL_PAGE_CONTROLS: Readonly<Record<string, readonly TutorialControl[]>> = {
  dashboard: [
    c(
      'open-team',
      'Open People & access',
      'Opens the list of people who can use this company workspace. Review who has access before changing anything.',
    ),
    c(
      'invite-role-team',
      'Choose an employee role',
      'Pick the role the new employee should have. The role decides which records and tools they can open.',
    ),
    c(
      'invite-team',
      'Invite an employee',
      'An invitation gives the person access once they accept it. Check the email address and role first; Tutorial Mode never sends an invitation.',
      'sensitive',
    ),
    c(
      'manage-team-role',
      'Change an employee role',
      'A new role changes what this person can see and do right away. Tutorial Mode never changes a role.',
      'sensitive',
    ),
    c(
      'remove-team-member',
      'Remove company access',
      'The normal access removal flow applies. Tutorial Mode never removes a person.',
      'destructive',
    ),
  ],
  businesses: [
    c(
      'add-business',
      'Add a business',
      'Opens the form for a new business with its own records and tools. Nothing is created until you confirm the form.',
      'safe-action',
    ),
    c(
      'connect-app',
      'Review connections',
      'Shows which outside services can connect to this business. Review what each provider shares before connecting it.',
      'external-provider',
    ),
    c(
      'connect-stripe',
      'Connect Stripe',
      'Connecting sends you to Stripe to approve card payments for this business. Tutorial Mode never connects a provider.',
      'external-provider',
    ),
    c(
      'connect-google_calendar',
      'Connect Google Calendar',
      'Connecting asks Google to share your calendar with Ostrabel. Review the permissions Google shows before approving.',
      'external-provider',
    ),
    c(
      'connect-google_gmail',
      'Connect Google email',
      'Connecting lets Ostrabel work with business email in your Google account. Review the permissions Google shows before approving.',
      'external-provider',
    ),
    c(
      'connect-quickbooks',
      'Connect QuickBooks',
      'If offered, this imports limited customer and invoice snapshots into Ostrabel. It is not complete accounting synchronization.',
      'external-provider',
    ),
    c(
      'import-business',
      'Import existing data',
      'Opens the Switch Center to bring customers and products in from a file. Every import is reviewed before records are added.',
      'safe-action',
    ),
  ],
  calendar: [
    c(
      'filter-calendar-crew',
      'Filter the schedule by crew',
      'Show only the appointments of one crew or person. The filter changes the view, not the schedule.',
    ),
    c(
      'edit-calendar',
      'Reschedule an appointment',
      'Open an appointment to change its date, time or crew. Check for conflicts before saving the new time.',
      'safe-action',
    ),
    c(
      'create-job-calendar',
      'Create a service job',
      'Selecting this action prepares or reuses a service job immediately for the appointment. Click only when that handoff is wanted.',
      'sensitive',
    ),
    c(
      'delete-calendar',
      'Delete an appointment',
      'Deleting removes the appointment from the schedule after the normal confirmation. Tutorial Mode never deletes an appointment.',
      'destructive',
    ),
  ],
  'work-orders': [
    c(
      'open-service-work-orders',
      'Open service documentation',
      'Opens the service view of a work order for the technician on site. Review the job details there before starting work.',
    ),
    c(
      'reserve-work-orders',
      'Reserve parts',
      'Reserving sets parts aside from stock for this work order. Check the quantities first; Tutorial Mode never reserves parts.',
      'sensitive',
    ),
    c(
      'edit-work-orders',
      'Edit a work order',
      'Open a work order to change its details, parts or notes. Changes are saved only when you choose Save.',
      'safe-action',
    ),
    c(
      'delete-work-orders',
      'Delete a work order',
      'Deleting removes the work order after the normal confirmation. Review its parts and billing first; Tutorial Mode never deletes one.',
      'destructive',
    ),
  ],
  inventory: [
    c(
      'adjust-inventory',
      'Adjust stock',
      'Choose a movement type and quantity. Posting the movement changes the stock ledger.',
      'sensitive',
    ),
    c(
      'edit-inventory',
      'Edit an item',
      'Open an item to change its SKU, cost, price or reorder point. Stock counts change only through adjustments.',
      'safe-action',
    ),
    c(
      'delete-inventory',
      'Delete an item',
      'Deleting removes the item after the normal confirmation. Review its stock and movement history first; Tutorial Mode never deletes an item.',
      'destructive',
    ),
  ],
  'purchase-orders': [
    c(
      'receive-purchase-orders',
      'Receive a delivery',
      'Receiving records the delivered quantities and adds them to stock. Count the delivery first; Tutorial Mode never receives an order.',
      'sensitive',
    ),
    c(
      'delete-purchase-orders',
      'Delete an unreceived order',
      'Only an order that has not been received can be deleted, after the normal confirmation. Tutorial Mode never deletes an order.',
      'destructive',
    ),
  ],
  workflows: [
    c(
      'toggle-workflows',
      'Enable or pause a workflow',
      'Enabling lets the rule act on the next matching record change; pausing stops it. Tutorial Mode never changes a workflow.',
      'sensitive',
    ),
    c(
      'delete-workflows',
      'Delete a workflow',
      'Deleting removes the rule after the normal confirmation; its past runs stay in the history. Tutorial Mode never deletes a workflow.',
      'destructive',
    ),
  ],
  'workflow-runs': [
    c(
      'refresh-workflow-runs',
      'Refresh run history',
      'Reload the run history to see the latest automation results. Refreshing changes nothing.',
    ),
    c(
      'retry-workflow-runs',
      'Retry a failed run',
      'Retrying runs the failed automation again for the same record. Check why it failed first; Tutorial Mode never retries a run.',
      'sensitive',
    ),
  ],
  reports: [
    c(
      'download-report-csv',
      'Download the report',
      'Download the report you are viewing as a CSV file. It holds business figures, so keep it somewhere safe.',
      'safe-action',
    ),
    c(
      'download-owner-summary',
      'Download an owner summary',
      'Download a short summary of how the business is doing. It holds business figures; share it with care.',
      'safe-action',
    ),
    c(
      'report-aging',
      'Inspect unpaid invoices',
      'See unpaid invoices grouped by how long they are overdue. Open an invoice to follow up on its balance.',
    ),
  ],
  'switch-center': [
    c(
      'import-switch-customers',
      'Import customers',
      'Choose a file of customers to bring into this business. Its rows are checked and shown for review before anything is added.',
      'safe-action',
    ),
    c(
      'import-switch-products',
      'Import products',
      'Choose a file of products to bring into this business. Its rows are checked and shown for review before anything is added.',
      'safe-action',
    ),
  ],
  settings: [
    c(
      'save-currency',
      'Save business currency',
      'Saves the currency this business shows its amounts in. Check it before sending quotes or invoices.',
      'safe-action',
    ),
  ],
};
