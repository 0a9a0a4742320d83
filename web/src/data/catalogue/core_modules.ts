// The module definitions every list is built from: the twelve core modules, the modules
// of each pack and the five inventory modules.
import { module_definition as m } from './frozen';
import type { IndustryPack, ModuleDefinition, ModuleList } from './types';

/** The modules every business has, in order (also the list shown when no business is active). */
export const core_modules: ModuleList = Object.freeze([
  m('contacts', 'Contacts', 'People and companies connected to the active business.', [
    ['name', 'Name', 220],
    ['company', 'Company', 180],
    ['phone', 'Phone', 150],
    ['email', 'Email', 220],
    ['address', 'Service Address', 240],
    ['type', 'Type', 120],
    ['status', 'Status', 120],
    ['last_contact', 'Last Contact', 150],
    ['owner', 'Owner', 140],
  ]),
  m('leads', 'Leads', 'Capture incoming requests, contact details, and the next step before they become customers.', [
    ['lead', 'Request / Opportunity', 240],
    ['contact_name', 'Customer / Contact', 190],
    ['phone', 'Phone', 150],
    ['email', 'Email', 220],
    ['source', 'Source', 140],
    ['stage', 'Stage', 140],
    ['value', 'Estimated Value', 130],
    ['next_follow_up', 'Next Follow-Up', 160],
    ['assigned_to', 'Assigned To', 150],
  ]),
  m('pipeline', 'Pipeline', 'Manage deals, jobs, transactions, or other revenue opportunities.', [
    ['record', 'Record', 220],
    ['contact', 'Contact', 180],
    ['stage', 'Stage', 140],
    ['value', 'Value', 120],
    ['close_date', 'Close Date', 140],
    ['status', 'Status', 120],
    ['owner', 'Owner', 140],
  ]),
  m(
    'tasks',
    'Tasks',
    'Work that needs attention across the active business. Set Repeat to Daily, Weekly, Monthly, or None; completing a recurring task safely creates the next due occurrence.',
    [
      ['task', 'Task', 260],
      ['related_to', 'Related To', 200],
      ['due_date', 'Due Date', 140],
      ['priority', 'Priority', 110],
      ['status', 'Status', 120],
      ['assigned_to', 'Assigned To', 150],
      ['recurrence', 'Repeat', 120],
    ],
  ),
  m(
    'calendar',
    'Calendar',
    'Schedule appointments and field work, assign crews, spot conflicts, and send the day\u2019s stops to maps.',
    [
      ['event', 'Event / Job', 240],
      ['date', 'Date', 130],
      ['start_time', 'Start', 100],
      ['end_time', 'End', 100],
      ['address', 'Service Address', 240],
      ['crew', 'Crew / Owner', 150],
      ['status', 'Status', 120],
      ['related_to', 'Related To', 190],
    ],
  ),
  m('quotes', 'Quotes / Estimates', 'Create and track pricing proposals before work begins.', [
    ['number', 'Number', 120],
    ['customer', 'Customer', 200],
    ['amount', 'Amount', 120],
    ['status', 'Status', 120],
    ['created', 'Created', 140],
    ['expiration', 'Expiration', 140],
  ]),
  m('invoices', 'Invoices', 'Track amounts billed, due, and paid.', [
    ['number', 'Invoice #', 120],
    ['customer', 'Customer', 200],
    ['amount', 'Amount', 120],
    ['due_date', 'Due', 140],
    ['status', 'Status', 120],
    ['paid', 'Paid', 120],
  ]),
  m('expenses', 'Expenses', 'Record operating expenses and costs.', [
    ['vendor', 'Vendor', 180],
    ['category', 'Category', 160],
    ['amount', 'Amount', 120],
    ['date', 'Date', 140],
    ['workspace', 'Business', 180],
  ]),
  m('documents', 'Documents', 'Keep business files connected to the right records.', [
    ['name', 'Name', 280],
    ['type', 'Type', 140],
    ['related_to', 'Related To', 220],
    ['created', 'Created', 140],
    ['status', 'Status', 120],
  ]),
  m('forms', 'Forms', 'Collect structured information from customers or staff.', [
    ['name', 'Form Name', 240],
    ['purpose', 'Purpose', 220],
    ['responses', 'Responses', 120],
    ['status', 'Status', 120],
    ['updated', 'Last Updated', 150],
  ]),
  m('workflows', 'Workflows', 'Automations that run business processes.', [
    ['name', 'Workflow', 240],
    ['trigger', 'Trigger', 200],
    ['actions', 'Actions', 120],
    ['status', 'Status', 120],
    ['runs', 'Runs', 100],
    ['success_rate', 'Success Rate', 130],
  ]),
  m('workflow-runs', 'Workflow Runs', 'Audit every automation execution, retry, and failure.', [
    ['workflow', 'Workflow', 220],
    ['started', 'Started', 160],
    ['finished', 'Finished', 160],
    ['result', 'Result', 120],
    ['error', 'Error', 280],
    ['retry', 'Retry', 100],
  ]),
]);

const properties = m('properties', 'Properties', 'Listings and properties tied to clients and transactions.', [
  ['address', 'Address', 260],
  ['client', 'Client', 180],
  ['listing_type', 'Listing Type', 140],
  ['price', 'Price', 120],
  ['mls_number', 'MLS #', 130],
  ['status', 'Status', 120],
  ['close_date', 'Close Date', 140],
]);
const showings = m('showings', 'Showings', 'Manage buyer appointments and property feedback.', [
  ['property', 'Property', 260],
  ['buyer', 'Buyer', 180],
  ['date', 'Date', 130],
  ['time', 'Time', 110],
  ['feedback', 'Feedback', 280],
  ['follow_up', 'Follow-Up', 140],
]);
const transactions = m('transactions', 'Transactions', 'Track offers, contracts, contingencies, and closings.', [
  ['property', 'Property', 240],
  ['client', 'Buyer / Seller', 180],
  ['offer', 'Offer', 120],
  ['contract_date', 'Contract Date', 140],
  ['inspection', 'Inspection', 140],
  ['financing', 'Financing', 140],
  ['closing', 'Closing', 140],
]);
export const jobs_module = m('jobs', 'Jobs', 'Scheduled and active field-service work.', [
  ['number', 'Job #', 110],
  ['customer', 'Customer', 180],
  ['location', 'Location', 220],
  ['service', 'Service', 160],
  ['crew', 'Crew', 140],
  ['status', 'Status', 120],
  ['estimate', 'Estimate', 120],
  ['balance', 'Balance', 120],
]);
export const work_orders_module = m(
  'work-orders',
  'Work Orders',
  'Detailed instructions and assignments for service work.',
  [
    ['number', 'Work Order', 130],
    ['job', 'Job', 180],
    ['technician', 'Technician', 160],
    ['scheduled', 'Scheduled', 160],
    ['status', 'Status', 120],
    ['notes', 'Notes', 300],
  ],
);
const projects = m('projects', 'Projects', 'Client engagements, deliverables, and budgets.', [
  ['project', 'Project', 220],
  ['client', 'Client', 180],
  ['status', 'Status', 120],
  ['start_date', 'Start Date', 140],
  ['due_date', 'Due Date', 140],
  ['budget', 'Budget', 120],
  ['owner', 'Owner', 140],
]);

/** The modules each pack adds after the core modules. */
export const pack_modules: Readonly<Record<IndustryPack, ModuleList>> = Object.freeze({
  'Real Estate': Object.freeze([properties, showings, transactions]),
  'Home Services': Object.freeze([jobs_module, work_orders_module]),
  Consulting: Object.freeze([projects]),
  'General Business': Object.freeze([]),
});

/** The label and description of the inventory module, which depend on the industry. */
export interface InventoryWording {
  label: string;
  description: string;
}

/** The five inventory modules in order, the inventory module worded for the industry. */
export function inventory_modules(wording: InventoryWording): ModuleDefinition[] {
  return [
    m(
      'retail-sales',
      'Sales & checkout',
      'Scan products, take payment, track customer purchases and process returns.',
      [
        ['number', 'Receipt', 180],
        ['customer', 'Customer', 200],
        ['amount', 'Total', 120],
        ['status', 'Status', 130],
      ],
    ),
    m('inventory', wording.label, wording.description, [
      ['sku', 'SKU / Part #', 130],
      ['item', 'Part / Item', 220],
      ['category', 'Category', 150],
      ['barcode', 'Barcode', 150],
      ['size', 'Size', 100],
      ['color', 'Color', 100],
      ['unit', 'Stock Unit', 100],
      ['on_hand', 'On Hand', 110],
      ['reserved', 'Reserved', 110],
      ['reorder_point', 'Reorder At', 115],
      ['cost', 'Unit Cost', 110],
      ['price', 'Sell Price', 110],
      ['supplier', 'Preferred Supplier', 180],
      ['location', 'Bin / Location', 160],
    ]),
    m(
      'vendors',
      'Vendors / Suppliers',
      'Suppliers and purchasing contacts used by parts, materials, inventory, and procurement.',
      [
        ['name', 'Vendor / Supplier', 220],
        ['contact', 'Contact', 180],
        ['email', 'Email', 220],
        ['phone', 'Phone', 150],
        ['lead_time', 'Lead Time', 130],
        ['account_number', 'Account #', 140],
        ['status', 'Status', 120],
      ],
    ),
    m(
      'purchase-orders',
      'Purchase Orders',
      'Order and receive stock, then track supplier bills and payments already made.',
      [
        ['number', 'PO #', 130],
        ['vendor', 'Vendor', 200],
        ['status', 'Status', 120],
        ['ordered_date', 'Ordered', 140],
        ['expected_date', 'Expected', 140],
        ['total', 'Total', 120],
        ['received_at', 'Received', 170],
      ],
    ),
    m(
      'stock-movements',
      'Stock Movements / Usage',
      'Audit every receipt, part use, sale, return, damage, reservation, release, and stock correction.',
      [
        ['date', 'Date', 170],
        ['sku', 'SKU / Part #', 130],
        ['item', 'Part / Item', 220],
        ['type', 'Movement', 130],
        ['quantity', 'Qty Change', 110],
        ['balance_after', 'On Hand After', 130],
        ['location', 'Location', 160],
        ['reference', 'Reference', 170],
      ],
    ),
  ];
}
