// The tour of one business: its pages in a fixed order, and on each page its heading, its
// common record controls, its form and page controls, and the way to the next page.
import type { ModuleDefinition } from '../../data/catalogue/types';
import {
  TUTORIAL_FORM_CONTROLS,
  TUTORIAL_GLOBAL_PAGE_TITLES,
  TUTORIAL_PAGE_CONTROLS,
  TUTORIAL_PAGE_EXPLANATIONS,
  TUTORIAL_PAGE_ORDER,
  type TutorialSafety,
} from './tutorial_texts';

export type TutorialStepKind = 'page' | 'control' | 'navigation';

export interface TutorialStep {
  id: string;
  pageId: string;
  /** The `data-tutorial-id` to point at; "page-<page>" for the page's own step. */
  targetId: string;
  title: string;
  description: string;
  safety: TutorialSafety;
  kind: TutorialStepKind;
  /** Navigation steps only: the page they lead to. */
  destinationPage?: string;
}

const ADD_PAGES = new Set([
  'contacts',
  'leads',
  'pipeline',
  'tasks',
  'calendar',
  'quotes',
  'jobs',
  'work-orders',
  'inventory',
  'purchase-orders',
  'invoices',
  'expenses',
  'documents',
  'forms',
  'workflows',
]);
const SEARCH_PAGES = new Set([
  'contacts',
  'leads',
  'pipeline',
  'tasks',
  'quotes',
  'jobs',
  'work-orders',
  'inventory',
  'purchase-orders',
  'invoices',
  'expenses',
  'documents',
  'forms',
]);
const EDIT_PAGES = new Set([
  'contacts',
  'leads',
  'pipeline',
  'tasks',
  'jobs',
  'quotes',
  'invoices',
  'expenses',
  'documents',
  'forms',
]);
const TRANSFER_PAGES = new Set(['quotes', 'invoices', 'expenses']);

// The pages of the tour: those of the fixed order first, then the rest as given (modules first).
function tour_pages(modules: readonly ModuleDefinition[], global_pages: readonly string[]): string[] {
  const given = [...new Set([...modules.map((module) => module.id), ...global_pages])];
  const present = new Set(given);
  const ordered = TUTORIAL_PAGE_ORDER.filter((page) => present.has(page));
  const placed = new Set(ordered);
  return [...ordered, ...given.filter((page) => !placed.has(page))];
}

function hyphens_to_blanks(page: string): string {
  return page.replace(/-/g, ' ');
}

export function build_tutorial_steps(
  modules: readonly ModuleDefinition[],
  global_pages: readonly string[],
): TutorialStep[] {
  const module_of = new Map(modules.map((module) => [module.id, module]));
  const title_of = (page: string): string =>
    module_of.get(page)?.label ?? TUTORIAL_GLOBAL_PAGE_TITLES[page] ?? hyphens_to_blanks(page);
  const pages = tour_pages(modules, global_pages);
  const steps: TutorialStep[] = [];

  pages.forEach((page, index) => {
    const module = module_of.get(page);
    const is_module = module !== undefined;
    const title = title_of(page);
    const lower = title.toLowerCase();
    const step = (
      id: string,
      targetId: string,
      step_title: string,
      description: string,
      safety: TutorialSafety,
      kind: TutorialStepKind = 'control',
    ) => steps.push({ id: `${page}:${id}`, pageId: page, targetId, title: step_title, description, safety, kind });

    step(
      'page',
      `page-${page}`,
      title,
      TUTORIAL_PAGE_EXPLANATIONS[page] ??
        (module?.description || `Learn where ${title} fits in your business workflow.`),
      'informational',
      'page',
    );
    if (is_module && ADD_PAGES.has(page)) {
      step(
        'new',
        `new-${page}`,
        `Add in ${title}`,
        `This opens a form in ${title}. Review what you enter before saving. The tutorial will not create a record for you.`,
        'safe-action',
      );
    }
    (TUTORIAL_FORM_CONTROLS[page] ?? []).forEach((control, n) =>
      step(`editor-${n}`, control.target, control.title, control.description, control.safety),
    );
    if (is_module && SEARCH_PAGES.has(page)) {
      step(
        'search',
        `search-${page}`,
        `Find ${lower}`,
        'Search the records on this page. Enter a name, number or other detail to narrow the list.',
        'informational',
      );
    }
    if (is_module && EDIT_PAGES.has(page)) {
      step(
        'edit',
        `edit-${page}`,
        `Edit ${lower}`,
        'Open an existing record to review and change it. Changes are saved only when you choose Save.',
        'safe-action',
      );
      step(
        'delete',
        `delete-${page}`,
        `Delete ${lower}`,
        'Review the normal confirmation and any linked history before deleting a record. Tutorial Mode never clicks Delete for you.',
        'destructive',
      );
    }
    if (is_module && TRANSFER_PAGES.has(page)) {
      step(
        'import',
        `import-${page}`,
        `Import ${lower}`,
        'Choosing a CSV validates it and immediately adds supported rows if validation passes. Check the file before selecting it.',
        'safe-action',
      );
      step(
        'export',
        `export-${page}`,
        `Export ${lower}`,
        'Download a CSV of the current business records.',
        'safe-action',
      );
    }
    if (is_module && page === 'invoices') {
      step(
        'payment',
        'payment-invoices',
        'Record or review payment',
        'Open the invoice payment ledger. Any payment entry requires your review and normal save action.',
        'billing',
      );
    }
    (TUTORIAL_PAGE_CONTROLS[page] ?? []).forEach((control, n) =>
      step(`control-${n}`, control.target, control.title, control.description, control.safety),
    );
    if (page === 'dashboard') {
      step(
        'switch',
        'workspace-switcher',
        'Switch businesses',
        'Choose which business you are working in. Each business has its own records and available tools.',
        'navigation',
      );
      step(
        'help',
        'open-help',
        'Get help',
        'Open help for the current screen or find a topic. You can restart Tutorial Mode later from Help or Settings.',
        'safe-action',
      );
    }
    if (page === 'settings') {
      step(
        'export',
        'export-backup',
        'Export backup',
        'Download a copy of company records when your role allows it. Photo files may need a separate backup.',
        'safe-action',
      );
      step(
        'restore',
        'restore-backup',
        'Restore backup',
        'Review and validate a backup before replacing records. The normal confirmation and recovery copy still apply. The tutorial never starts a restore.',
        'destructive',
      );
    }
    const next = pages[index + 1];
    if (next !== undefined) {
      const next_title = module_of.get(next)?.label ?? hyphens_to_blanks(next);
      steps.push({
        id: `${page}:open-${next}`,
        pageId: page,
        targetId: `nav-${next}`,
        title: `Open ${next_title}`,
        description:
          'Select the highlighted navigation item to open the real page. Tutorial Mode will continue there. You can also use Next.',
        safety: 'navigation',
        kind: 'navigation',
        destinationPage: next,
      });
    }
  });
  return steps;
}

/** The first step of `page`, if the tour has one. */
export function first_step_of_page(steps: readonly TutorialStep[], page: string): TutorialStep | undefined {
  return steps.find((step) => step.pageId === page);
}
