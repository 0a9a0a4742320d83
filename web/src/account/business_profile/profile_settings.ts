// The profile and the Start Here state as the business's settings keep them.
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import { BUSINESS_DNA_SETTING, START_HERE_SETTING } from '../businesses/business_dna';
import { parse_business_dna, type BusinessDna } from './business_profile';

export const DNA_NOT_SAVED_PREFIX = 'Business DNA was not saved: ';
export const HIDE_FAILED_MESSAGE = 'Could not hide the Start Here guide.';

/** The saved profile; none when missing or unreadable. */
export async function read_business_dna(workspace_id: string): Promise<BusinessDna | null> {
  return parse_business_dna(await get_workspace_setting(workspace_id, BUSINESS_DNA_SETTING));
}

export function save_business_dna(workspace_id: string, profile: BusinessDna): Promise<void> {
  return set_workspace_setting(workspace_id, BUSINESS_DNA_SETTING, JSON.stringify(profile));
}

/** Whether the guide shows: only while its setting reads "active"; a failed read hides it. */
export async function start_here_active(workspace_id: string): Promise<boolean> {
  try {
    return (await get_workspace_setting(workspace_id, START_HERE_SETTING)) === 'active';
  } catch {
    return false;
  }
}

export function dismiss_start_here(workspace_id: string): Promise<void> {
  return set_workspace_setting(workspace_id, START_HERE_SETTING, 'dismissed');
}
