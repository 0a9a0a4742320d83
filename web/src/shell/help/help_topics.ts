// The built-in help: thirteen topics, each with the page it belongs to and its steps.

export interface HelpTopic {
  id: string;
  title: string;
  category: string;
  summary: string;
  keywords: readonly string[];
  /** The page the topic is about, when it has one. */
  page?: string;
  steps: readonly string[];
}

export const HELP_TOPICS: readonly HelpTopic[] = [
  {
    id: 'getting-started',
    title: 'Getting started with Ostrabel',
    category: 'Getting Started',
    page: 'dashboard',
    summary: 'Set up your business and understand the basic Ostrabel flow.',
    keywords: ['start', 'setup', 'new', 'first business', 'begin', 'onboarding'],
    steps: [
      'Create or select your business.',
      'Open the Dashboard to see the tools available for that business type.',
      'Add your first customer or lead.',
      'Create work, billing, inventory, or workflow records as your business needs them.',
      'Use Business Pulse and Reports to see what needs attention.',
    ],
  },
  {
    id: 'navigation',
    title: 'How to navigate Ostrabel',
    category: 'Navigation',
    page: 'dashboard',
    summary: 'Use the left sidebar on desktop or the page selector on mobile.',
    keywords: ['navigate', 'navigation', 'sidebar', 'menu', 'find page', 'where is', 'mobile'],
    steps: [
      'Use Dashboard and Businesses at the top of the sidebar for workspace-level views.',
      'Use Business Tools for customers, sales, operations, finance, documents, and automation.',
      'On mobile, use the page selector at the top of the screen.',
      'Use Help beside the search bar or Need Help above the page footer. You can dismiss the Need Help shortcut with its × control.',
    ],
  },
  {
    id: 'customers',
    title: 'Add and manage customers',
    category: 'Customers & Leads',
    page: 'contacts',
    summary: 'Keep customer contact details and business history in one place.',
    keywords: ['customer', 'customers', 'contact', 'contacts', 'client', 'phone', 'email'],
    steps: [
      'Open Contacts.',
      'Choose the option to add a new record.',
      'Enter the customer or company details you need.',
      'Save the record so it can be used across quotes, jobs, invoices, and follow-up work.',
      'Use search to find the customer again quickly.',
    ],
  },
  {
    id: 'leads-pipeline',
    title: 'Track leads and your sales pipeline',
    category: 'Customers & Leads',
    page: 'pipeline',
    summary: 'Move opportunities from first contact toward approved work.',
    keywords: ['lead', 'leads', 'pipeline', 'sales', 'opportunity', 'prospect', 'qualified'],
    steps: [
      'Add a lead with the customer, source, value, and stage information you know.',
      'Use Pipeline to see opportunities by stage.',
      'Update the lead as the customer moves forward.',
      'Create a quote or next task when the opportunity is ready.',
    ],
  },
  {
    id: 'jobs-work-orders',
    title: 'Manage jobs and work orders',
    category: 'Daily Operations',
    page: 'work-orders',
    summary: 'Keep approved work organized from scheduling through completion.',
    keywords: ['job', 'jobs', 'work order', 'work orders', 'schedule', 'technician', 'crew', 'complete'],
    steps: [
      'Open Jobs or Work Orders for the active business.',
      'Create or open the work record.',
      'Assign the customer, date, location, owner, crew, or technician information you need.',
      'Update the status as work is scheduled, performed, and completed.',
      'Record notes, parts, and completion details so billing and reporting stay accurate.',
    ],
  },
  {
    id: 'invoices-balances',
    title: 'Create invoices and track customer balances',
    category: 'Billing & Money',
    page: 'invoices',
    summary: 'See what was billed, paid, and still outstanding.',
    keywords: ['invoice', 'invoices', 'payment', 'payments', 'balance', 'paid', 'unpaid', 'billing', 'money'],
    steps: [
      'Open Invoices.',
      'Create or open an invoice for the customer.',
      'Add the products, services, quantities, and amounts.',
      'Update the invoice and payment status as money is collected.',
      'Use the customer and reporting views to understand outstanding balances.',
    ],
  },
  {
    id: 'quotes',
    title: 'Create a quote or estimate',
    category: 'Billing & Money',
    page: 'quotes',
    summary: 'Prepare pricing before work begins and move approved work forward.',
    keywords: ['quote', 'estimate', 'proposal', 'price', 'pricing', 'approved', 'accepted'],
    steps: [
      'Open Quotes / Estimates.',
      'Choose the customer and add the work or items being priced.',
      'Review totals and save the quote.',
      'Update the quote status when the customer accepts or declines it.',
      'Use workflows to automate the next step after acceptance.',
    ],
  },
  {
    id: 'inventory',
    title: 'Manage inventory and purchasing',
    category: 'Inventory',
    page: 'inventory',
    summary: 'Track stock, reorder points, suppliers, costs, and purchase activity.',
    keywords: [
      'inventory',
      'stock',
      'sku',
      'part',
      'parts',
      'reorder',
      'supplier',
      'vendor',
      'purchase order',
      'purchasing',
    ],
    steps: [
      'Open Inventory to view stock items and current quantities.',
      'Keep SKU, cost, price, supplier, location, and reorder information current.',
      'Record parts or stock used during work.',
      'Use Purchase Orders when you need to replenish inventory.',
      'Review low-stock information before it interrupts work.',
    ],
  },
  {
    id: 'workflows',
    title: 'Automate follow-ups and handoffs',
    category: 'Automation',
    page: 'workflows',
    summary: 'Create rules that perform repeatable next steps automatically.',
    keywords: ['workflow', 'workflows', 'automation', 'automate', 'trigger', 'follow up', 'handoff', 'task'],
    steps: [
      'Open Workflows.',
      'Choose the event or record change that should trigger the workflow.',
      'Define the action Ostrabel should take next.',
      'Enable the workflow when you are ready to use it.',
      'Review Workflow Runs to confirm what ran and whether it succeeded.',
    ],
  },
  {
    id: 'workflow-runs',
    title: 'Understand Workflow Runs',
    category: 'Automation',
    page: 'workflow-runs',
    summary: 'Audit automation activity and recover failed work safely.',
    keywords: ['workflow run', 'workflow runs', 'failed automation', 'audit', 'recovery', 'attempts', 'error'],
    steps: [
      'Open Workflow Runs.',
      'Review the workflow name, source record, status, attempts, and start time.',
      'Successful runs confirm the automation completed.',
      'Failed or recoverable runs give you a place to investigate and safely retry work.',
    ],
  },
  {
    id: 'business-pulse',
    title: 'Use Business Pulse and Reports',
    category: 'Reporting',
    page: 'reports',
    summary: 'See the operating signals that need your attention.',
    keywords: ['business pulse', 'report', 'reports', 'dashboard', 'attention', 'performance', 'owner', 'metrics'],
    steps: [
      'Open Reports / Business Pulse.',
      'Review the operating and financial signals for the active business.',
      'Use the page links to move directly to the records behind a number or issue.',
      'Check Business Pulse regularly to decide what needs attention next.',
    ],
  },
  {
    id: 'employees',
    title: 'Add employees and manage access',
    category: 'Team',
    summary: 'Invite team members and control access to the company workspace.',
    keywords: ['employee', 'employees', 'team', 'invite', 'access', 'role', 'staff', 'user'],
    steps: [
      'Use Employees from the Ostrabel Cloud bar.',
      'Choose the company workspace.',
      'Invite the team member using their email address.',
      'Choose the role that matches the access they should have.',
      'Review the team roster when responsibilities change.',
    ],
  },
  {
    id: 'cloud-account',
    title: 'Sign in, cloud backup, and password help',
    category: 'Account & Security',
    page: 'settings',
    summary: 'Keep business data tied to your account and recover access when needed.',
    keywords: ['login', 'sign in', 'password', 'forgot password', 'cloud', 'backup', 'supabase', 'account', 'security'],
    steps: [
      'Sign in to keep your workspace tied to your Ostrabel account.',
      'Use Forgot password on the sign-in card if you cannot remember your password.',
      'Open the secure recovery link from your email and choose a new password.',
      'Cloud sync protects the signed-in workspace while local recovery protections remain available.',
    ],
  },
];

/** The page id of the public pages, where no application page is open. */
export const LANDING_PAGE = 'landing';

/** How the help panel names the pages it knows. */
export const HELP_PAGE_LABELS: Readonly<Record<string, string>> = {
  dashboard: 'Dashboard',
  businesses: 'Businesses',
  contacts: 'Contacts',
  leads: 'Leads',
  pipeline: 'Pipeline',
  tasks: 'Tasks',
  calendar: 'Calendar',
  quotes: 'Quotes / Estimates',
  invoices: 'Invoices',
  expenses: 'Expenses',
  jobs: 'Jobs',
  'work-orders': 'Work Orders',
  inventory: 'Inventory',
  'purchase-orders': 'Purchase Orders',
  documents: 'Documents',
  forms: 'Forms',
  workflows: 'Workflows',
  'workflow-runs': 'Workflow Runs',
  reports: 'Business Pulse / Reports',
  settings: 'Settings',
};

/** The name of the page being viewed, as the help dialog's header says it. */
export function viewed_page_label(page: string): string {
  if (page === LANDING_PAGE) return 'Welcome page';
  return Object.hasOwn(HELP_PAGE_LABELS, page) ? HELP_PAGE_LABELS[page] : 'Ostrabel';
}

/** The shortcuts above the results: label and topic id. */
export const HELP_SHORTCUTS: readonly (readonly [string, string])[] = [
  ['Getting started', 'getting-started'],
  ['Navigation', 'navigation'],
  ['Invoices', 'invoices-balances'],
  ['Automation', 'workflows'],
];
