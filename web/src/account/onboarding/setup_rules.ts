// What the guided setup and the start checklist show for a business: its kind of first task,
// the state line of each step and the checklist's items.
import { industry_family } from '../../data/catalogue';
import type { OnboardingJourney, SetupStep } from './journey';

export function is_retail_business(industry: string): boolean {
  return industry_family(industry) === 'retail-commerce' || /oil shop|oil change/i.test(industry);
}

/** The page where the first real task is saved. */
export function first_task_page(industry: string, module_ids: readonly string[]): string {
  if (is_retail_business(industry) && module_ids.includes('retail-sales')) return 'retail-sales';
  if (module_ids.includes('jobs')) return 'jobs';
  return 'calendar';
}

export function step_state(step: SetupStep, journey: OnboardingJourney, task_confirmed: boolean): string {
  if (step === 'business') return 'Business saved';
  if (step === 'task') return task_confirmed ? 'Saved task confirmed' : 'Required to activate';
  return journey.skipped.includes(step) ? 'Skipped for now' : 'Optional';
}

export interface ChecklistItem {
  module: string;
  title: string;
  detail: string;
  done: boolean;
}

export interface ChecklistCounts {
  contacts: number;
  jobs: number;
}

export interface Checklist {
  heading: string;
  items: ChecklistItem[];
}

/** The start checklist's heading and items, kept only for modules the business has. */
export function start_checklist(industry: string, module_ids: readonly string[], counts: ChecklistCounts): Checklist {
  const retail = is_retail_business(industry);
  const items: ChecklistItem[] = retail
    ? [
        {
          module: 'retail-sales',
          title: 'Sales & checkout',
          detail: 'Import products, confirm setup and start selling',
          done: false,
        },
        { module: 'inventory', title: 'Products & stock', detail: 'Receive stock and check quantities', done: false },
        {
          module: 'contacts',
          title: 'Customers · optional',
          detail: 'Keep purchase history for returning customers',
          done: counts.contacts > 0,
        },
      ]
    : [
        {
          module: 'contacts',
          title: 'Customers',
          detail: 'Add or find your first customer',
          done: counts.contacts > 0,
        },
        { module: 'jobs', title: 'Jobs', detail: 'Create a job for that customer', done: counts.jobs > 0 },
        { module: 'vision', title: 'Vision · Job photos', detail: 'Choose the job and take photos', done: false },
      ];
  const heading = retail
    ? 'Get ready for your first sale'
    : counts.jobs > 0
      ? 'Keep the next job moving'
      : 'Get ready for your first job';
  return { heading, items: items.filter((item) => module_ids.includes(item.module)) };
}
