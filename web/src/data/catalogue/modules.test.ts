import { describe, expect, it } from 'vitest';
import { core_modules, modules_for_industry } from '.';
import type { ModuleList } from '.';

const CORE = [
  'contacts',
  'leads',
  'pipeline',
  'tasks',
  'calendar',
  'quotes',
  'invoices',
  'expenses',
  'documents',
  'forms',
  'workflows',
  'workflow-runs',
];
const INVENTORY = ['retail-sales', 'inventory', 'vendors', 'purchase-orders', 'stock-movements'];
const RETAIL_CORE = CORE.filter((id) => id !== 'calendar');

function ids(list: ModuleList): string[] {
  return list.map((module) => module.id);
}

function labels(list: ModuleList): Record<string, string> {
  return Object.fromEntries(list.map((module) => [module.id, module.label]));
}

function find(list: ModuleList, id: string) {
  const module = list.find((m) => m.id === id);
  if (!module) throw new Error(`no module ${id}`);
  return module;
}

function column_labels(list: ModuleList, id: string): Record<string, string> {
  return Object.fromEntries(find(list, id).columns.map((c) => [c.key, c.label]));
}

describe('modules_for_industry', () => {
  const cases: { industry: string; tools?: boolean; ids: string[]; labels: Record<string, string> }[] = [
    {
      industry: 'Plumber',
      ids: [...CORE, 'jobs', 'work-orders', ...INVENTORY, 'vision'],
      labels: {
        contacts: 'Customers',
        leads: 'Service Leads',
        pipeline: 'Service Sales Pipeline',
        calendar: 'Schedule',
        forms: 'Intake Forms',
        jobs: 'Service Jobs',
        'work-orders': 'Work Orders',
        inventory: 'Parts & Materials',
        'retail-sales': 'Sales & checkout',
        'purchase-orders': 'Purchase Orders',
        vision: 'Photo reports',
      },
    },
    {
      industry: 'Towing',
      ids: [...CORE, 'jobs', 'work-orders', 'operations', 'fleet', 'vision'],
      labels: {
        contacts: 'Customers & Accounts',
        jobs: 'Dispatch Jobs',
        operations: 'Dispatch Jobs',
        fleet: 'Fleet',
        calendar: 'Calendar',
        forms: 'Intake Forms',
        pipeline: 'Customer Pipeline',
        leads: 'Customer Leads',
      },
    },
    {
      industry: 'Retail Store',
      tools: false,
      ids: ['products', ...RETAIL_CORE, ...INVENTORY, 'operations'],
      labels: {
        products: 'Products',
        contacts: 'Customers',
        'retail-sales': 'Sales',
        inventory: 'Inventory',
        'purchase-orders': 'Purchases',
        forms: 'Forms',
        operations: 'Orders & Fulfillment',
        pipeline: 'Sales Pipeline',
        leads: 'Customer / Account Leads',
      },
    },
    {
      industry: 'Retail Store',
      tools: true,
      ids: ['products', ...CORE, ...INVENTORY, 'operations', 'work-orders', 'jobs', 'vision'],
      // The added jobs module is the Home Services one, unchanged by the family's words.
      labels: {
        contacts: 'Customers',
        calendar: 'Calendar',
        jobs: 'Jobs',
        'work-orders': 'Work Orders',
        vision: 'Photo reports',
        inventory: 'Inventory',
        'retail-sales': 'Sales',
        'purchase-orders': 'Purchases',
      },
    },
    {
      industry: 'Oil Change Shop',
      ids: ['products', ...RETAIL_CORE, ...INVENTORY, 'operations'],
      labels: { inventory: 'Inventory', contacts: 'Customers', 'retail-sales': 'Sales' },
    },
    {
      industry: 'Dog Spa',
      ids: [...CORE, 'operations'],
      labels: {
        contacts: 'Contacts',
        leads: 'Leads',
        pipeline: 'Sales Pipeline',
        calendar: 'Calendar',
        forms: 'Forms',
        operations: 'Operations',
      },
    },
    {
      industry: '',
      ids: [...CORE, 'operations'],
      labels: { contacts: 'Contacts', operations: 'Operations' },
    },
    {
      industry: 'Real Estate',
      ids: [...CORE, 'properties', 'showings', 'transactions'],
      labels: {
        contacts: 'Clients',
        pipeline: 'Transaction Pipeline',
        leads: 'Real Estate Leads',
        forms: 'Intake Forms',
        calendar: 'Calendar',
      },
    },
    {
      industry: 'Auto Repair Shop',
      ids: [...CORE, 'jobs', 'work-orders', ...INVENTORY, 'vehicles', 'vision'],
      labels: { jobs: 'Repair Jobs', inventory: 'Parts & Supplies', calendar: 'Schedule', leads: 'Service Requests' },
    },
    {
      industry: 'Digital Marketing Agency',
      // "market" is an inventory word, so an agency keeps products and stock.
      ids: [...CORE, 'projects', ...INVENTORY],
      labels: { projects: 'Campaigns & Projects', inventory: 'Products & Stock', pipeline: 'Agency Pipeline' },
    },
    {
      industry: 'Restaurant',
      ids: [...CORE, ...INVENTORY, 'operations'],
      labels: { inventory: 'Ingredients & Supplies', operations: 'Orders & Service', contacts: 'Customers & Accounts' },
    },
    {
      industry: 'Dog Training',
      ids: [...CORE, 'projects', 'pets', 'operations'],
      labels: {
        contacts: 'Pet Owners',
        calendar: 'Schedule',
        pets: 'Pets',
        operations: 'Pet Services',
        projects: 'Projects',
      },
    },
    {
      industry: 'Manufacturing',
      ids: [...CORE, ...INVENTORY, 'operations', 'quality-checks'],
      labels: { forms: 'Forms', inventory: 'Parts & Materials', operations: 'Production Orders' },
    },
  ];

  it.each(cases)(
    '$industry (service tools $tools)',
    ({ industry, tools, ids: expected_ids, labels: expected_labels }) => {
      const list = modules_for_industry(industry, tools);
      expect(ids(list)).toEqual(expected_ids);
      expect(labels(list)).toMatchObject(expected_labels);
    },
  );

  it('writes the family and pipeline words into descriptions and columns', () => {
    const plumber = modules_for_industry('Plumber');
    expect(find(plumber, 'contacts').description).toBe('Customers connected to this plumber business.');
    expect(column_labels(plumber, 'contacts').name).toBe('Customer Name');
    expect(find(plumber, 'calendar').description).toBe(
      'Appointments, deadlines, and scheduled service jobs for the active business.',
    );
    expect(find(plumber, 'forms').description).toBe(
      'Collect structured intake information before or during service jobs.',
    );
    expect(find(plumber, 'pipeline').description).toBe(
      'Turn new service requests into site visits, estimates, approved work, and booked jobs.',
    );
    expect(find(plumber, 'leads').description).toBe(
      'Track new customer requests before they become estimates or scheduled jobs.',
    );
    expect(find(plumber, 'inventory').description).toBe(
      'Your master parts and materials list with quantities, reorder points, cost, selling price, suppliers, and storage locations.',
    );
    expect(find(plumber, 'vision').description).toBe(
      'Ostrabel Vision: before, during and after photos, reviewed findings, and customer service reports.',
    );
    expect(find(modules_for_industry('Retail Store', true), 'vision').description).toBe(
      'Reviewed service photos and reports.',
    );
    // A blank industry reads as a general business.
    expect(find(modules_for_industry(''), 'contacts').description).toBe(
      'Contacts connected to this general business business.',
    );
  });

  it('keeps the pack description of the pipeline when the family renames it', () => {
    const towing = find(modules_for_industry('Towing'), 'pipeline');
    expect(towing.label).toBe('Customer Pipeline');
    expect(towing.description).toBe(
      'Turn new service requests into site visits, estimates, approved work, and booked jobs.',
    );
  });

  it('gives the oil change shop the parts wording under the shop label', () => {
    const inventory = find(modules_for_industry('Oil Change Shop'), 'inventory');
    expect(inventory.label).toBe('Inventory');
    expect(inventory.description).toMatch(/^Your master parts and materials list/);
  });

  it.each([
    [
      'Auto Repair Shop',
      {
        number: 'Repair Job #',
        location: 'Vehicle',
        service: 'Concern / Service',
        crew: 'Technician',
        customer: 'Customer',
      },
    ],
    ['Carpet Cleaning', { number: 'Cleaning Job #', location: 'Property', service: 'Cleaning Service', crew: 'Crew' }],
    ['Roofing', { number: 'Project Job #', location: 'Job Site', service: 'Scope / Trade', crew: 'Crew / Foreman' }],
    [
      'Alarm / Camera Installation',
      { number: 'Job #', location: 'Site', service: 'Service / Assignment', crew: 'Technician / Team' },
    ],
    ['Plumber', { number: 'Job #', location: 'Location', service: 'Service', crew: 'Crew' }],
  ])('labels the job columns of %s', (industry, expected) => {
    const list = modules_for_industry(industry);
    expect(column_labels(list, 'jobs')).toMatchObject(expected);
    expect(find(list, 'jobs').columns.map((c) => c.key)).toEqual([
      'number',
      'customer',
      'location',
      'service',
      'crew',
      'status',
      'estimate',
      'balance',
    ]);
  });

  it.each([
    ['Web Design / Development', 'Campaigns & Projects', 'Campaign / Project'],
    ['Cybersecurity', 'Client Projects', 'Project'],
    ['Consulting', 'Client Engagements', 'Engagement'],
    ['Tutoring', 'Projects', 'Project'],
  ])('words the projects of %s', (industry, label, column) => {
    const projects = find(modules_for_industry(industry), 'projects');
    expect(projects.label).toBe(label);
    expect(projects.columns[0]).toEqual({ key: 'project', label: column, width: 220 });
  });

  it('keeps the stated columns and widths of the core modules', () => {
    expect(ids(core_modules)).toEqual(CORE);
    expect(find(core_modules, 'invoices').columns).toEqual([
      { key: 'number', label: 'Invoice #', width: 120 },
      { key: 'customer', label: 'Customer', width: 200 },
      { key: 'amount', label: 'Amount', width: 120 },
      { key: 'due_date', label: 'Due', width: 140 },
      { key: 'status', label: 'Status', width: 120 },
      { key: 'paid', label: 'Paid', width: 120 },
    ]);
    expect(find(core_modules, 'calendar').description).toBe(
      'Schedule appointments and field work, assign crews, spot conflicts, and send the day\u2019s stops to maps.',
    );
    expect(find(modules_for_industry('Plumber'), 'inventory').columns.map((c) => c.key)).toEqual([
      'sku',
      'item',
      'category',
      'barcode',
      'size',
      'color',
      'unit',
      'on_hand',
      'reserved',
      'reorder_point',
      'cost',
      'price',
      'supplier',
      'location',
    ]);
    for (const id of ['products', 'vision']) {
      expect(find(modules_for_industry('Retail Store', true), id).columns).toEqual([]);
    }
  });

  it('answers the same frozen list for the same industry and flag', () => {
    const first = modules_for_industry('Plumber');
    expect(modules_for_industry('Plumber', false)).toBe(first);
    expect(modules_for_industry('Retail Store', true)).not.toBe(modules_for_industry('Retail Store', false));
    expect(Object.isFrozen(first)).toBe(true);
    expect(Object.isFrozen(first[0].columns[0])).toBe(true);
    expect(() => {
      (first as unknown as unknown[]).push({});
    }).toThrow();
    // The core list is never touched by the family words.
    expect(find(core_modules, 'contacts').label).toBe('Contacts');
  });

  it('reads the flag only when it is exactly true', () => {
    expect(ids(modules_for_industry('Retail Store', 'true' as unknown as boolean))).not.toContain('jobs');
    // Service tools change nothing outside shops.
    expect(modules_for_industry('Plumber', true)).toEqual(modules_for_industry('Plumber', false));
  });
});
