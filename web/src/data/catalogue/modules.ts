// The module list of a business: the only source of which modules a business has and of
// their labels, descriptions and columns. Lists are built once per (industry, service
// tools) and shared by every caller.
import { core_modules, inventory_modules, jobs_module, pack_modules, work_orders_module } from './core_modules';
import { freeze_deep } from './frozen';
import { industry_pack, industry_terminology, inventory_wording, uses_inventory_modules } from './industry';
import { pipeline_stage_profile } from './pipeline';
import type { IndustryFamily, IndustryTerminology, ModuleColumn, ModuleDefinition, ModuleList } from './types';

/** Families whose calendar is their schedule of work. */
const SCHEDULE_FAMILIES: ReadonlySet<IndustryFamily> = new Set<IndustryFamily>([
  'field-service',
  'construction',
  'cleaning',
  'auto-service',
  'health-wellness',
  'personal-care',
  'pet-services',
  'security-services',
]);

/** Families whose forms are not intake forms. */
const PLAIN_FORMS_FAMILIES: ReadonlySet<IndustryFamily> = new Set<IndustryFamily>([
  'retail-commerce',
  'manufacturing-industrial',
  'general',
]);

/** Column labels of the jobs module that differ by family. */
const JOB_COLUMN_LABELS: Partial<Record<IndustryFamily, Record<string, string>>> = {
  'auto-service': {
    number: 'Repair Job #',
    customer: 'Customer',
    location: 'Vehicle',
    service: 'Concern / Service',
    crew: 'Technician',
    estimate: 'Estimate',
    balance: 'Balance',
  },
  cleaning: { location: 'Property', service: 'Cleaning Service', crew: 'Crew', number: 'Cleaning Job #' },
  construction: { location: 'Job Site', service: 'Scope / Trade', crew: 'Crew / Foreman', number: 'Project Job #' },
  'security-services': { location: 'Site', service: 'Service / Assignment', crew: 'Technician / Team' },
};

/** How the project module reads for families that sell projects. */
const PROJECT_WORDING: Partial<Record<IndustryFamily, { label: string; description: string; project?: string }>> = {
  'creative-agency': {
    label: 'Campaigns & Projects',
    description: 'Client campaigns, creative projects, deliverables, deadlines, budgets, and ownership.',
    project: 'Campaign / Project',
  },
  'technology-services': {
    label: 'Client Projects',
    description: 'Technology projects, service delivery, milestones, deadlines, budgets, and ownership.',
  },
  'professional-services': {
    label: 'Client Engagements',
    description: 'Client engagements, deliverables, milestones, budgets, and ownership.',
    project: 'Engagement',
  },
};

const PHOTO_REPORTS_LABEL = 'Photo reports';

function vision_module(description: string): ModuleDefinition {
  return { id: 'vision', label: PHOTO_REPORTS_LABEL, description, columns: [] };
}

function relabel_columns(columns: readonly ModuleColumn[], labels: Record<string, string>): ModuleColumn[] {
  return columns.map((column) =>
    Object.hasOwn(labels, column.key) ? { ...column, label: labels[column.key] } : column,
  );
}

// Step 3: the family's words on the modules it names.
function with_family_vocabulary(module: ModuleDefinition, terms: IndustryTerminology): ModuleDefinition {
  const work = terms.workLabel.toLowerCase();
  switch (module.id) {
    case 'contacts':
      return {
        ...module,
        label: terms.contactLabel,
        description: `${terms.contactLabel} connected to this ${terms.industry.toLowerCase()} business.`,
        columns: relabel_columns(module.columns, { name: `${terms.contactSingular} Name` }),
      };
    case 'pipeline':
      return { ...module, label: terms.pipelineLabel };
    case 'leads':
      return { ...module, label: terms.leadLabel };
    case 'calendar':
      return SCHEDULE_FAMILIES.has(terms.family)
        ? {
            ...module,
            label: 'Schedule',
            description: `Appointments, deadlines, and scheduled ${work} for the active business.`,
          }
        : module;
    case 'forms':
      return PLAIN_FORMS_FAMILIES.has(terms.family)
        ? module
        : {
            ...module,
            label: 'Intake Forms',
            description: `Collect structured intake information before or during ${work}.`,
          };
    case 'jobs': {
      const labels = JOB_COLUMN_LABELS[terms.family];
      return {
        ...module,
        label: terms.workLabel,
        columns: labels ? relabel_columns(module.columns, labels) : module.columns,
      };
    }
    case 'projects': {
      const wording = PROJECT_WORDING[terms.family];
      if (!wording) return module;
      return {
        ...module,
        label: wording.label,
        description: wording.description,
        columns: wording.project ? relabel_columns(module.columns, { project: wording.project }) : module.columns,
      };
    }
    default:
      return module;
  }
}

const RETAIL_LABELS: Readonly<Record<string, string>> = {
  'purchase-orders': 'Purchases',
  inventory: 'Inventory',
  'retail-sales': 'Sales',
  contacts: 'Customers',
};
const SERVICE_MODULES: ReadonlySet<string> = new Set(['calendar', 'jobs', 'work-orders', 'vision', 'projects']);

// Step 6: shops work from products and sales; service work only when the shop turns it on.
function shape_for_retail(list: ModuleDefinition[], service_tools: boolean): ModuleDefinition[] {
  let shaped = list;
  const has = (id: string) => shaped.some((module) => module.id === id);
  if (service_tools && !has('jobs')) {
    if (!has('work-orders')) shaped = [...shaped, work_orders_module];
    shaped = [...shaped, jobs_module, vision_module('Reviewed service photos and reports.')];
  } else if (!service_tools) {
    shaped = shaped.filter((module) => !SERVICE_MODULES.has(module.id));
  }
  shaped = shaped.map((module) =>
    Object.hasOwn(RETAIL_LABELS, module.id) ? { ...module, label: RETAIL_LABELS[module.id] } : module,
  );
  return [
    { id: 'products', label: 'Products', description: 'Your shared catalog, variants and barcodes.', columns: [] },
    ...shaped,
  ];
}

function build_module_list(industry: string, service_tools: boolean): ModuleDefinition[] {
  const pack = industry_pack(industry);
  const terms = industry_terminology(industry);
  let list: ModuleDefinition[] = [
    ...core_modules,
    ...pack_modules[pack],
    ...(uses_inventory_modules(industry) ? inventory_modules(inventory_wording(industry)) : []),
  ];

  const pipeline = pipeline_stage_profile(industry);
  list = list.map((module) => {
    if (module.id === 'pipeline')
      return { ...module, label: pipeline.pipelineLabel, description: pipeline.pipelineDescription };
    if (module.id === 'leads') return { ...module, label: pipeline.leadLabel, description: pipeline.leadDescription };
    return module;
  });

  list = list.map((module) => with_family_vocabulary(module, terms));

  for (const extra of terms.additionalModules) {
    if (!list.some((module) => module.id === extra.id)) list.push(extra);
  }

  if (list.some((module) => module.id === 'jobs')) {
    list.push(
      vision_module(
        'Ostrabel Vision: before, during and after photos, reviewed findings, and customer service reports.',
      ),
    );
  }

  if (terms.family === 'retail-commerce') list = shape_for_retail(list, service_tools);
  return list;
}

const MEMO_LIMIT = 256;
const memo = new Map<string, ModuleList>();

/**
 * The modules of a business of this industry, in order. `service_tools` is the retail
 * service-tools setting of the business (off unless the caller passes it).
 */
export function modules_for_industry(industry: string, service_tools = false): ModuleList {
  const text = typeof industry === 'string' ? industry : '';
  const flag = service_tools === true;
  const key = `${flag ? 1 : 0}:${text}`;
  let list = memo.get(key);
  if (!list) {
    if (memo.size >= MEMO_LIMIT) memo.clear();
    list = freeze_deep(build_module_list(text, flag));
    memo.set(key, list);
  }
  return list;
}
