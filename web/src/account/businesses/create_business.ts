// Creating a business from either business form: the workspace and its first settings, all
// or nothing.
import { create_workspace, delete_workspace, set_workspace_setting } from '../../data/store';
import type { Workspace } from '../../data/types';
import { WEBSITE_SETTING, initial_business_settings } from './business_dna';
import { failure_message } from '../../ui/failure_message';

export const CREATE_BUSINESS_FAILED = 'Could not create the business workspace.';
/** Fired on the window once a new business exists and the page has switched to it. */
export const LOCATION_STRUCTURE_CHANGED_EVENT = 'ostrabel:location-structure-changed';

export interface NewBusinessInput {
  name: string;
  industry: string;
  team_size: string;
  goal_id: string;
  /** Already normalised; only the dialog passes it. */
  website?: string;
}

/** Whether the form holds everything creation needs. */
export function business_input_complete(input: NewBusinessInput): boolean {
  return input.name.trim() !== '' && input.industry.trim() !== '' && input.team_size !== '' && input.goal_id !== '';
}

/**
 * Creates the workspace and writes its settings in order. When any write after the
 * workspace fails, the workspace is deleted again and the failure is raised (with the deletion's
 * own failure when that fails too, so that a half-made business is never passed over in silence).
 */
export async function create_business(input: NewBusinessInput, now: Date = new Date()): Promise<Workspace> {
  const industry = input.industry.trim();
  const { settings } = initial_business_settings(input.team_size, input.goal_id, industry, now);
  if (input.website) settings.push([WEBSITE_SETTING, input.website]);
  let workspace: Workspace;
  try {
    workspace = await create_workspace(input.name.trim(), industry);
  } catch (error) {
    throw new Error(failure_message(error, CREATE_BUSINESS_FAILED));
  }
  try {
    for (const [key, value] of settings) await set_workspace_setting(workspace.id, key, value);
  } catch (error) {
    const message = failure_message(error, CREATE_BUSINESS_FAILED);
    try {
      await delete_workspace(workspace.id);
    } catch (rollback) {
      throw new Error(`${message}; rollback also failed: ${failure_message(rollback, 'Unknown error')}`);
    }
    throw new Error(message);
  }
  return workspace;
}
