// The sidebar's and the page picker's grouping of a business's modules.
import type { ModuleDefinition } from '../data/catalogue/types';

export interface NavGroup {
  id: string;
  label: string;
  moduleIds: readonly string[];
  modules: readonly ModuleDefinition[];
}

const FIXED_GROUPS: readonly { id: string; label: string; moduleIds: readonly string[] }[] = [
  { id: 'customers', label: 'Customers', moduleIds: ['contacts'] },
  { id: 'sales', label: 'Sales', moduleIds: ['retail-sales', 'leads', 'pipeline', 'quotes'] },
  {
    id: 'work',
    label: 'Work',
    moduleIds: [
      'tasks',
      'calendar',
      'jobs',
      'work-orders',
      'vision',
      'projects',
      'properties',
      'showings',
      'transactions',
      'documents',
      'forms',
    ],
  },
  {
    id: 'money',
    label: 'Money',
    moduleIds: ['invoices', 'expenses', 'inventory', 'stock-movements', 'purchase-orders', 'vendors'],
  },
  { id: 'automations', label: 'Automations', moduleIds: ['workflows', 'workflow-runs'] },
];

const SHOP_MODULE_IDS: readonly string[] = ['products', 'purchase-orders', 'inventory', 'retail-sales', 'contacts'];

export function navigation_groups(modules: readonly ModuleDefinition[]): NavGroup[] {
  if (modules.some((module) => module.id === 'products')) {
    const shop_modules = SHOP_MODULE_IDS.map((id) => modules.find((module) => module.id === id)).filter(
      (module): module is ModuleDefinition => module !== undefined,
    );
    const rest = modules.filter((module) => !SHOP_MODULE_IDS.includes(module.id));
    return [
      { id: 'shop', label: 'Shop', moduleIds: SHOP_MODULE_IDS, modules: shop_modules },
      ...navigation_groups(rest),
    ];
  }
  const groups: NavGroup[] = [];
  for (const group of FIXED_GROUPS) {
    const members = modules.filter((module) => group.moduleIds.includes(module.id));
    if (members.length > 0) groups.push({ ...group, modules: members });
  }
  const named = new Set(FIXED_GROUPS.flatMap((group) => group.moduleIds));
  const others = modules.filter((module) => !named.has(module.id));
  if (others.length > 0) {
    groups.push({ id: 'more', label: 'More tools', moduleIds: others.map((module) => module.id), modules: others });
  }
  return groups;
}
