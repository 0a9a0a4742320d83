// The heading of a module's page: the business's trade above the module's name and what it holds.

export interface ModuleHeading {
  eyebrow: string;
  title: string;
  subtitle?: string;
}

export function module_heading(industry: string, module: { label: string; description?: string }): ModuleHeading {
  return { eyebrow: industry.toUpperCase(), title: module.label, subtitle: module.description };
}
