// The businesses the signed-in account can reach on the hosted backend, by name: the ones whose
// people the people-and-access panel manages.
import { select_all_pages, type HostedSession } from '../hosted';
import type { TeamBusiness } from './TeamAccessPanel';

export const UNNAMED_COMPANY = 'Unnamed company';

export function business_choices(rows: readonly Record<string, unknown>[]): TeamBusiness[] {
  return rows
    .flatMap((row) =>
      typeof row.id === 'string' && row.id !== ''
        ? [{ id: row.id, name: typeof row.name === 'string' && row.name.trim() ? row.name : UNNAMED_COMPANY }]
        : [],
    )
    .sort((a, b) => a.name.localeCompare(b.name) || a.id.localeCompare(b.id));
}

export async function list_company_businesses(session: HostedSession): Promise<TeamBusiness[]> {
  return business_choices(await select_all_pages('workspaces', ['id', 'name'], ['id'], session));
}
