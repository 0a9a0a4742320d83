// What the interactive tours of the public pages show: the product tour's four steps and the
// business paths with their illustrated views. Every record is fictional.

export type IconName = 'calendar' | 'briefcase' | 'camera' | 'invoice' | 'arrow' | 'check' | 'link';

export interface ProductTourStep {
  id: 'schedule' | 'jobs' | 'vision' | 'invoices';
  label: string;
  number: string;
  title: string;
  description: string;
  connection: string;
  icon: IconName;
  /** The mock screen: a heading and a few fictional rows. */
  screen: { heading: string; rows: readonly (readonly [string, string, string])[] };
}

export const product_tour_steps: readonly ProductTourStep[] = [
  {
    id: 'schedule',
    label: 'Schedule',
    number: '01',
    title: 'Give every visit a plan.',
    description: 'Book visits on a calendar that knows who is free, and see the day’s route before the van leaves.',
    connection: 'An accepted quote becomes a job the schedule can place.',
    icon: 'calendar',
    screen: {
      heading: 'Tuesday route · Crew A',
      rows: [
        ['08:30', 'Rosa Delgado', 'HVAC tune-up'],
        ['10:15', 'Pine Street Deli', 'Cooler inspection'],
        ['13:00', 'Harbor Dental', 'Filter change'],
      ],
    },
  },
  {
    id: 'jobs',
    label: 'Jobs',
    number: '02',
    title: 'Give your crew the whole picture.',
    description: 'Each job carries the customer, the address, the parts and the notes, on any screen.',
    connection: 'A job gets a work order with the parts it uses, taken from stock.',
    icon: 'briefcase',
    screen: {
      heading: 'Job J-1042 · Scheduled',
      rows: [
        ['Customer', 'Rosa Delgado', '(555) 014-2288'],
        ['Parts', '45/5 run capacitor', '1 from Van 1'],
        ['Crew', 'Marcus Lee', 'Tomorrow 09:00'],
      ],
    },
  },
  {
    id: 'vision',
    label: 'Photo reports',
    number: '03',
    title: 'Let the work speak for itself.',
    description: 'Before-and-after photos become a tidy report the customer can read.',
    connection: 'The report is filed with the job and the customer’s history.',
    icon: 'camera',
    screen: {
      heading: 'Photo report · J-1042',
      rows: [
        ['Before', 'Swollen capacitor', 'Photo 1'],
        ['After', 'New capacitor fitted', 'Photo 2'],
        ['Result', 'System tested', 'Approved'],
      ],
    },
  },
  {
    id: 'invoices',
    label: 'Invoices',
    number: '04',
    title: 'Keep the invoice connected to the work.',
    description: 'A finished work order prepares its invoice, with the parts and labour already on it.',
    connection: 'Payments land on the invoice and in the customer’s balance.',
    icon: 'invoice',
    screen: {
      heading: 'Invoice INV-2031 · Draft',
      rows: [
        ['Service', 'HVAC diagnostic', '$349.00'],
        ['Part', '45/5 run capacitor', '$49.99'],
        ['Total', 'Due in 14 days', '$398.99'],
      ],
    },
  },
];

export interface BusinessPathView {
  label: string;
  subtitle: string;
  title: string;
  columns: readonly string[];
  rows: readonly (readonly string[])[];
  note: string;
}

export interface BusinessPath {
  id: 'retail' | 'field' | 'projects' | 'repair' | 'professional' | 'locations';
  label: string;
  /** No views of its own: the product tour stands for it. */
  views: readonly BusinessPathView[];
}

export const business_paths: readonly BusinessPath[] = [
  {
    id: 'retail',
    label: 'Shops & Retail',
    views: [
      {
        label: '1. Receive stock',
        subtitle: 'Purchase order PO-311 arrived',
        title: 'Count what came in, once.',
        columns: ['Item', 'Ordered', 'Received'],
        rows: [
          ['Ceramic mug, blue', '24', '24'],
          ['Linen tea towel', '36', '30'],
        ],
        note: 'Stock levels and the supplier bill follow the count.',
      },
      {
        label: '2. Find products',
        subtitle: 'Search across every shelf',
        title: 'Answer “do you have it?” in seconds.',
        columns: ['Item', 'On hand', 'Location'],
        rows: [
          ['Ceramic mug, blue', '24', 'Front shelf'],
          ['Beeswax candle', '8', 'Back room'],
        ],
        note: 'Low stock is flagged before a shelf is empty.',
      },
      {
        label: '3. Make a sale',
        subtitle: 'Counter sale S-5520',
        title: 'Sell at the counter, stock follows.',
        columns: ['Item', 'Qty', 'Amount'],
        rows: [
          ['Ceramic mug, blue', '2', '$36.00'],
          ['Linen tea towel', '1', '$14.00'],
        ],
        note: 'The sale, the stock movement and the receipt are one step.',
      },
      {
        label: '4. Review a return',
        subtitle: 'Return on S-5520',
        title: 'Take a return back without a spreadsheet.',
        columns: ['Item', 'Qty', 'Refund'],
        rows: [['Linen tea towel', '1', '$14.00']],
        note: 'Returned items go back on the shelf they came from.',
      },
    ],
  },
  { id: 'field', label: 'Service businesses', views: [] },
  {
    id: 'projects',
    label: 'Projects & Contracting',
    views: [
      {
        label: 'Projects',
        subtitle: 'Kitchen remodel · Okafor',
        title: 'Every phase in one place.',
        columns: ['Phase', 'Status', 'Due'],
        rows: [
          ['Demolition', 'Done', 'Mar 3'],
          ['Cabinets', 'In progress', 'Mar 14'],
        ],
        note: 'Phases, crews and materials stay linked to the project.',
      },
      {
        label: 'Tasks & documents',
        subtitle: 'Open items this week',
        title: 'Nothing waits in someone’s inbox.',
        columns: ['Task', 'Owner', 'Due'],
        rows: [
          ['Order countertop', 'Priya', 'Mon'],
          ['Upload permit', 'Sam', 'Tue'],
        ],
        note: 'Documents are filed with the task that needed them.',
      },
      {
        label: 'Billing',
        subtitle: 'Progress billing',
        title: 'Bill each milestone as it lands.',
        columns: ['Milestone', 'Amount', 'Status'],
        rows: [
          ['Deposit', '$4,000.00', 'Paid'],
          ['Cabinets installed', '$6,500.00', 'Sent'],
        ],
        note: 'Invoices follow the milestones you agreed.',
      },
    ],
  },
  {
    id: 'repair',
    label: 'Repair & Workshop',
    views: [
      {
        label: 'Production orders',
        subtitle: 'Workshop queue',
        title: 'Know what is on the bench.',
        columns: ['Order', 'Item', 'Stage'],
        rows: [
          ['PR-88', 'Gearbox rebuild', 'Assembly'],
          ['PR-89', 'Pump seal kit', 'Queued'],
        ],
        note: 'Each order uses parts from stock as it moves.',
      },
      {
        label: 'Parts & purchasing',
        subtitle: 'Reorder list',
        title: 'Order parts before the job stalls.',
        columns: ['Part', 'On hand', 'Reorder at'],
        rows: [
          ['Seal kit 40mm', '2', '5'],
          ['Bearing 6204', '12', '6'],
        ],
        note: 'A purchase order is one click from the list.',
      },
      {
        label: 'Repair work',
        subtitle: 'Work order WO-311',
        title: 'Record the repair as it happens.',
        columns: ['Step', 'Technician', 'Time'],
        rows: [
          ['Diagnose', 'Ana', '0.5 h'],
          ['Replace seal', 'Ana', '1.5 h'],
        ],
        note: 'Time and parts flow to the invoice.',
      },
    ],
  },
  {
    id: 'professional',
    label: 'Professional Services',
    views: [
      {
        label: 'Clients & leads',
        subtitle: 'Pipeline',
        title: 'Follow every conversation to a yes.',
        columns: ['Lead', 'Stage', 'Value'],
        rows: [
          ['Northwind Legal', 'Proposal', '$3,200.00'],
          ['Blue Cedar Cafe', 'Qualified', '$900.00'],
        ],
        note: 'A won lead becomes a client with its history.',
      },
      {
        label: 'Engagements',
        subtitle: 'Active engagements',
        title: 'Scope, hours and deadlines together.',
        columns: ['Engagement', 'Hours', 'Deadline'],
        rows: [
          ['Quarterly books', '12 / 20', 'Apr 10'],
          ['Tax filing', '3 / 8', 'Apr 15'],
        ],
        note: 'Hours recorded here reach the invoice.',
      },
      {
        label: 'Invoices',
        subtitle: 'This month',
        title: 'Bill the time you already recorded.',
        columns: ['Client', 'Amount', 'Status'],
        rows: [
          ['Northwind Legal', '$1,600.00', 'Paid'],
          ['Harbor Dental', '$750.00', 'Due'],
        ],
        note: 'Balances update as payments arrive.',
      },
    ],
  },
  {
    id: 'locations',
    label: 'Multi-Location',
    views: [
      {
        label: 'Locations',
        subtitle: 'Your branches',
        title: 'Every location, one system.',
        columns: ['Location', 'Open jobs', 'Stock value'],
        rows: [
          ['Downtown', '14', '$22,400'],
          ['Eastside', '9', '$15,100'],
        ],
        note: 'Compare branches without merging spreadsheets.',
      },
      {
        label: 'Team access',
        subtitle: 'Roles by location',
        title: 'The right people see the right things.',
        columns: ['Person', 'Role', 'Location'],
        rows: [
          ['Jordan', 'Admin', 'All'],
          ['Lee', 'Member', 'Eastside'],
        ],
        note: 'Owners decide who joins and what they may change.',
      },
      {
        label: 'Branch operations',
        subtitle: 'Today',
        title: 'Run each branch’s day from one screen.',
        columns: ['Branch', 'Visits', 'Sales'],
        rows: [
          ['Downtown', '6', '$1,920'],
          ['Eastside', '4', '$1,150'],
        ],
        note: 'Transfers between branches keep stock right.',
      },
    ],
  },
];

/** The paths shown: all, or only the shop and field-service paths when limited. */
export function visible_business_paths(limited: boolean): readonly BusinessPath[] {
  return limited ? business_paths.filter((path) => path.id === 'retail' || path.id === 'field') : business_paths;
}
