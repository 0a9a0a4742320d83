// The first-task check of a desktop business: its records live in the local store, so the
// saved appointment or customer job is read there instead of from the hosted service.
import { count_module_records, list_module_records } from '../../data/store';
import type { OnboardingStatus } from '../integrations/integration_api';

// What counts as the first useful task on the desktop, in the order it is looked for.
const FIRST_TASKS: readonly { module_id: string; label: string }[] = [
  { module_id: 'calendar', label: 'Saved appointment' },
  { module_id: 'jobs', label: 'Customer job' },
];

/** Customers, products and the first saved appointment or customer job of a business, from the local store. */
export async function read_local_onboarding_status(workspace_id: string): Promise<OnboardingStatus> {
  const counts = await count_module_records(workspace_id, [
    'contacts',
    'inventory',
    ...FIRST_TASKS.map((task) => task.module_id),
  ]);
  const status: OnboardingStatus = { customers: counts.contacts ?? 0, products: counts.inventory ?? 0 };
  for (const task of FIRST_TASKS) {
    if (!(counts[task.module_id] > 0)) continue;
    const [record] = await list_module_records(workspace_id, task.module_id, 1);
    if (record)
      return { ...status, firstTask: { label: task.label, savedAt: record.created_at, page: task.module_id } };
  }
  return status;
}
