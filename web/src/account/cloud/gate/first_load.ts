// The first load after sign-in: which copy of the business data the browser keeps, whose data
// is isolated, and the baseline the synchronisation loop starts from.
import {
  acquire_shared_window_lock,
  is_company_profile_session,
  is_shared_computer_paired,
  session_user_id,
  type Session,
} from '../../session';
import {
  is_employee_only_account,
  read_company_access,
  read_only_business_ids,
  read_workspace_members,
  roles_of,
} from '../../team/company_access';
import { set_read_only_businesses } from '../../../data/store';
import { current_company_profile, type CompanyProfile } from '../../team/pin_api';
import { company_access_summary } from '../../team/roles';
import {
  read_browser_snapshot,
  read_cloud_snapshot,
  run_cloud_sync,
  write_browser_snapshot,
  type DataSnapshot,
} from '../sync';
import { bind_cache_owner, cache_owner_user_id } from './cache_owner';
import { quarantine_browser_snapshot } from './quarantine';
import { download_recovery_copy } from './recovery_copy';
import { has_business, is_empty_snapshot, rows_missing_from } from './snapshots';
import { GATE_TEXTS } from './texts';

export interface FirstLoad {
  baseline: DataSnapshot;
  notice: string;
  profile: CompanyProfile | null;
  /** The access summary of the account's memberships. */
  summary: string;
  /** The browser copy was replaced or merged: screens read their data again. */
  replaced: boolean;
}

export async function first_load(session: Session): Promise<FirstLoad> {
  set_read_only_businesses([]);
  if (is_shared_computer_paired()) await acquire_shared_window_lock();
  const profile = is_company_profile_session(session) ? await current_company_profile() : null;
  const [cloud, members, access] = await Promise.all([
    read_cloud_snapshot(session),
    read_workspace_members(session),
    read_company_access(session),
  ]);
  const user_id = session_user_id(session);
  if (!user_id) throw new Error(GATE_TEXTS.unidentified);
  set_read_only_businesses(read_only_business_ids(access));

  let browser = await read_browser_snapshot();
  let quarantined = false;
  if (!is_empty_snapshot(browser) && cache_owner_user_id() !== user_id) {
    quarantined = await quarantine_browser_snapshot();
    browser = await read_browser_snapshot();
  }
  const summary = company_access_summary(roles_of(members, user_id));
  const loaded = await choose_copy(session, cloud, browser, quarantined, is_employee_only_account(access));
  bind_cache_owner(user_id);
  return { ...loaded, profile, summary };
}

async function choose_copy(
  session: Session,
  cloud: DataSnapshot,
  browser: DataSnapshot,
  quarantined: boolean,
  employee_only: boolean,
): Promise<Pick<FirstLoad, 'baseline' | 'notice' | 'replaced'>> {
  if (has_business(cloud)) {
    // Rows of this account the cloud copy would replace leave the browser as a file first.
    const unsynced = rows_missing_from(browser, cloud);
    if (unsynced) download_recovery_copy('unsynced-browser-changes', unsynced);
    await write_browser_snapshot(cloud, browser);
    const notice = quarantined
      ? GATE_TEXTS.cloudLoadedQuarantined
      : unsynced
        ? GATE_TEXTS.cloudLoadedKeptUnsynced
        : GATE_TEXTS.cloudLoaded;
    return { baseline: cloud, notice, replaced: true };
  }
  if (employee_only) {
    // Nothing of this browser goes up under an account that owns no business.
    if (!is_empty_snapshot(browser)) await quarantine_browser_snapshot();
    await write_browser_snapshot(cloud, null);
    return { baseline: cloud, notice: GATE_TEXTS.employeeOnly, replaced: true };
  }
  if (has_business(browser)) {
    const { snapshot } = await run_cloud_sync(browser, session, cloud);
    await write_browser_snapshot(snapshot, browser);
    return { baseline: snapshot, notice: GATE_TEXTS.backedUp, replaced: true };
  }
  return {
    baseline: cloud,
    notice: quarantined ? GATE_TEXTS.syncReadyQuarantined : GATE_TEXTS.syncReady,
    replaced: false,
  };
}
