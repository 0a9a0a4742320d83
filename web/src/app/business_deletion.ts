// Deleting a business: count what goes, have the user type its name, download a recovery
// copy of all local data, and only then delete.
import type { Workspace } from '../data/types';
import type { BackupBundle } from '../backup/bundle';
import { business_data_counts, pre_delete_file_name } from '../backup/recovery_copies';
import { failure_message } from '../ui/failure_message';
import { count_label } from '../shell/chrome/count_label';

export const NAME_MISMATCH_MESSAGE = 'Business name did not match. Nothing was deleted.';
export const RECOVERY_COPY_FAILED = 'The recovery backup could not be saved, so nothing was deleted: ';

export interface BusinessDeletionSteps {
  export_bundle: () => Promise<BackupBundle>;
  prompt: (message: string) => string | null;
  alert: (message: string) => void;
  /** Saves the recovery copy; resolves once it counts as saved (see `save_recovery_copy`). */
  download: (value: unknown, file_name: string) => Promise<unknown>;
  delete_workspace: (id: string) => Promise<void>;
}

export type BusinessDeletionOutcome = 'cancelled' | 'name-mismatch' | 'deleted';

export function delete_business_prompt(name: string, counts: ReturnType<typeof business_data_counts>): string {
  return [
    `Delete ${name}?`,
    '',
    `This will remove ${count_label(counts.records, 'record')}, ${count_label(counts.workflows, 'workflow')}, ` +
      `${count_label(counts.workflowRuns, 'workflow run')}, and ${count_label(counts.settings, 'workspace setting')}.`,
    '',
    'Ostrabel will download a full recovery backup first.',
    '',
    'Type the exact business name to continue:',
    name,
  ].join('\n');
}

/**
 * Runs the deletion. Rejects with the sentence to show when a step fails; the business is
 * deleted only after its recovery copy is saved.
 */
export async function delete_business_with_recovery(
  workspace: Workspace,
  steps: BusinessDeletionSteps,
): Promise<BusinessDeletionOutcome> {
  const bundle = await steps.export_bundle();
  const counts = business_data_counts(bundle, workspace.id);
  const answer = steps.prompt(delete_business_prompt(workspace.name, counts));
  if (answer === null) return 'cancelled';
  if (answer !== workspace.name) {
    steps.alert(NAME_MISMATCH_MESSAGE);
    return 'name-mismatch';
  }
  try {
    await steps.download(bundle, pre_delete_file_name(workspace.name));
  } catch (error) {
    throw new Error(RECOVERY_COPY_FAILED + failure_message(error, 'Unknown error.'));
  }
  await steps.delete_workspace(workspace.id);
  return 'deleted';
}
