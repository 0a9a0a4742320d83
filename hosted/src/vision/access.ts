// Who calls the photo service: a signed-in member of the business the query names. Everyone
// with access reads; Team members, Admins and the owner change reports.
import type pg from 'pg';
import type { AuthContext } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import { caller_in, type Person } from '../company/members.js';
import { RANK } from '../company/rights.js';
import { company_transaction, refused, signed_in, workspace_id, type FunctionRequest } from '../company/request.js';

export const SIGN_IN_FOR_REPORTS = 'Sign in to your Ostrabel account to open photo reports.';
export const VIEW_ONLY = 'Your account can view this report. A company editor must review and approve it.';

export interface Caller {
  claims: AccessClaims;
  place: Person;
  business: string;
  can_edit: boolean;
  now: Date;
}

export const can_edit = (place: Person) => RANK[place.role] >= RANK.member;

export function require_editor(caller: Caller): void {
  if (!caller.can_edit) throw refused(VIEW_ONLY);
}

/** Runs work in one transaction for the signed-in caller's place in the business of the query. */
export function as_caller<T>(
  ctx: AuthContext,
  request: FunctionRequest,
  work: (client: pg.PoolClient, caller: Caller) => Promise<T>,
): Promise<T> {
  const claims = signed_in(request, SIGN_IN_FOR_REPORTS);
  const business = workspace_id(request.params.get('workspace'));
  return company_transaction(ctx, request, claims, async (client) => {
    const place = await caller_in(client, business, claims.sub);
    return work(client, { claims, place, business, can_edit: can_edit(place), now: new Date(ctx.clock.now_ms()) });
  });
}
