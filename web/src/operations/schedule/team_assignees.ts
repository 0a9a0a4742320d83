// The team members an appointment may be assigned to. The list lives with the hosted
// company account, so it needs a signed-in session; the desktop has none.
import { list_team_assignees as list_assignees, type TeamAssignee } from '../../account/team/team_api';
import { current_session } from '../../account/session/operations';
import { is_desktop_runtime } from '../../host/runtime';
import type { RecordData } from '../../data/types';
import { crew_text, field } from './appointments';

export type { TeamAssignee };

export const TEAM_NOT_LOADED = 'Employees could not load. Reopen Scheduling to retry, or save unassigned.';
export const TEAM_LOADING = 'Loading employees…';
export const TEAM_HINT = 'Add employees from Employees in the account bar. View-only members cannot be assigned.';
export const TEAM_ON_THIS_COMPUTER =
  'Employee accounts live on the Ostrabel website; on this computer, type the crew who does the work.';

/** The line under the assignee choice: on the desktop there is no team to load. */
export function team_line(status: 'loading' | 'failed' | 'ready'): string {
  if (is_desktop_runtime()) return TEAM_ON_THIS_COMPUTER;
  return status === 'loading' ? TEAM_LOADING : status === 'failed' ? TEAM_NOT_LOADED : TEAM_HINT;
}

/** What the page says under a saved appointment. */
export function saved_appointment_note(): string {
  return is_desktop_runtime()
    ? 'Saved on this computer.'
    : 'Saved on this device. Bookings are checked when cloud sync completes; offline bookings may need rescheduling.';
}

/** The assignable members of a business; fails without a session. */
export async function list_team_assignees(workspace_id: string): Promise<TeamAssignee[]> {
  const session = is_desktop_runtime() ? null : await current_session();
  if (!session) throw new Error(TEAM_NOT_LOADED);
  return list_assignees(workspace_id, session);
}

export interface AssigneeChoice {
  value: string;
  label: string;
}

export const UNASSIGNED = '';
export const KEEP_ASSIGNMENT = '__keep__';

/** The entries of "Assigned employee" for an appointment's data. */
export function assignee_choices(team: readonly TeamAssignee[], data: RecordData): AssigneeChoice[] {
  const choices: AssigneeChoice[] = [{ value: UNASSIGNED, label: 'Unassigned' }];
  for (const member of team) choices.push({ value: member.userId, label: member.email });
  const user = field(data, 'assigned_user_id');
  const crew = crew_text(data);
  if (user === '' && crew !== '') choices.push({ value: KEEP_ASSIGNMENT, label: `${crew} (existing assignment)` });
  if (user !== '' && !team.some((member) => member.userId === user)) {
    choices.push({ value: KEEP_ASSIGNMENT, label: `${crew || 'Previous employee'} (check membership)` });
  }
  return choices;
}

/** The entry that shows the appointment's current assignee. */
export function assignee_value(team: readonly TeamAssignee[], data: RecordData): string {
  const user = field(data, 'assigned_user_id');
  if (user !== '' && team.some((member) => member.userId === user)) return user;
  return user !== '' || crew_text(data) !== '' ? KEEP_ASSIGNMENT : UNASSIGNED;
}

/** The data after choosing an entry: a member sets id and e-mail; anything else clears all three. */
export function choose_assignee(team: readonly TeamAssignee[], data: RecordData, value: string): RecordData {
  if (value === KEEP_ASSIGNMENT) return data;
  const member = team.find((item) => item.userId === value);
  return { ...data, assigned_user_id: member?.userId ?? '', crew: member?.email ?? '', owner: '' };
}
