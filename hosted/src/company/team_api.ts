// /functions/v1/team-api/v1/team/…: a business's people. Every route needs a signed-in member of
// the business the request names:
//   GET    access     the caller's role
//   GET    members    everyone with access (the owner and Admins)
//   POST   members    invite an address: an account that exists gets access at once, a new or
//                     unconfirmed one also gets an invitation e-mail with a link to set a password
//   PATCH  members    change an e-mail account's role (the owner)
//   DELETE members    take an e-mail account's access away (the owner; an Admin for Team members
//                     and Read-only people)
//   GET    assignees  the people work can be assigned to (e-mail accounts above Read only)
import type pg from 'pg';
import { json_answer, type Answer } from '../http/answer.js';
import { is_email, normal_email, type AuthContext } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import { make_link } from '../auth/sign_up.js';
import {
  add_member,
  caller_in,
  granted_role,
  member_json,
  people_of,
  person_in,
  remove_member,
  set_member_role,
  type Person,
} from './members.js';
import { PROFILE_ELSEWHERE, may_change_role, may_invite, may_remove, may_see_people } from './rights.js';
import {
  bad_request,
  body_fields,
  company_transaction,
  conflict,
  not_found,
  refused,
  signed_in,
  text_in,
  uuid_of,
  workspace_id,
  type FunctionRequest,
} from './request.js';

export const SIGN_IN_FOR_TEAM = "Sign in to see your company's people.";
export const NOT_A_MEMBER = 'This person does not have access to this company.';
const CHOOSE_ROLE = 'Choose Read only, Team member or Admin.';

function check(refusal: string | null): void {
  if (refusal) throw refused(refusal);
}

type Route = (ctx: AuthContext, request: FunctionRequest, claims: AccessClaims) => Promise<Answer>;

/** Runs work for the caller's place in the business named by the query or the body. */
function as_member<T>(
  ctx: AuthContext,
  request: FunctionRequest,
  claims: AccessClaims,
  business: string,
  work: (client: pg.ClientBase, place: Person) => Promise<T>,
): Promise<T> {
  return company_transaction(ctx, request, claims, async (client) =>
    work(client, await caller_in(client, business, claims.sub)),
  );
}

const business_in_query = (request: FunctionRequest) => workspace_id(request.params.get('workspaceId'));

const read_access: Route = (ctx, request, claims) =>
  as_member(ctx, request, claims, business_in_query(request), async (_client, place) =>
    json_answer(200, { currentRole: place.role }),
  );

const list_members: Route = (ctx, request, claims) =>
  as_member(ctx, request, claims, business_in_query(request), async (client, place) => {
    check(may_see_people(place));
    const people = await people_of(client, place.workspace_id);
    return json_answer(200, { currentRole: place.role, members: people.map(member_json) });
  });

const list_assignees: Route = (ctx, request, claims) =>
  as_member(ctx, request, claims, business_in_query(request), async (client, place) => {
    const people = await people_of(client, place.workspace_id);
    const assignable = people.filter((person) => person.role !== 'viewer' && !person.profile);
    return json_answer(200, { assignees: assignable.map(member_json) });
  });

interface Invited {
  member: ReturnType<typeof member_json>;
  company: string;
  link: string | null;
}

const invite: Route = async (ctx, request, claims) => {
  const fields = body_fields(request);
  const business = workspace_id(text_in(fields, 'workspaceId'));
  const email = normal_email(text_in(fields, 'email'));
  if (!is_email(email)) throw bad_request('Enter a valid email address.');
  if (email.endsWith(`@${ctx.settings.profile_email_domain}`)) throw bad_request(PROFILE_ELSEWHERE);
  const role = granted_role(text_in(fields, 'role'));
  if (!role) throw bad_request(CHOOSE_ROLE);
  const invited = await as_member(ctx, request, claims, business, async (client, place): Promise<Invited> => {
    check(may_invite(place, role));
    const now = new Date(ctx.clock.now_ms());
    // The account of the address, made for the invitation when there is none.
    await client.query(
      `INSERT INTO auth.users (email, password_hash, created_at, updated_at) VALUES ($1, '', $2, $2)
       ON CONFLICT (email) DO NOTHING`,
      [email, now],
    );
    const user = (
      await client.query<{ id: string; email_confirmed_at: Date | null; app_metadata: Record<string, unknown> }>(
        'SELECT id, email_confirmed_at, app_metadata FROM auth.users WHERE email = $1 FOR UPDATE',
        [email],
      )
    ).rows[0];
    if (user.app_metadata.company_pin_profile === true) throw bad_request(PROFILE_ELSEWHERE);
    if (!(await add_member(client, business, user.id, role)))
      throw conflict(`${email} already has access to this company.`);
    const company = await client.query<{ name: string }>('SELECT name FROM public.workspaces WHERE id = $1', [
      business,
    ]);
    // An address nobody has confirmed gets a link that confirms it and asks for a password.
    const link = user.email_confirmed_at
      ? null
      : await make_link(ctx, client, user.id, 'recovery', ctx.site_urls[0], ctx.settings.invitation_lifetime_s);
    return { member: { userId: user.id, email, role }, company: company.rows[0]?.name ?? '', link };
  });
  if (invited.link) {
    const subject = invited.company ? `You are invited to ${invited.company} on Ostrabel` : undefined;
    ctx.outbox.send(email, 'invitation', invited.link, new Date(ctx.clock.now_ms()), subject);
  }
  return json_answer(200, { invitationSent: invited.link !== null, member: invited.member });
};

/** The member a change names, locked for it. */
async function target_in(client: pg.ClientBase, place: Person, fields: Record<string, unknown>): Promise<Person> {
  const id = uuid_of(text_in(fields, 'userId'));
  const target = id ? await person_in(client, place.workspace_id, id, 'update') : null;
  if (!target) throw not_found(NOT_A_MEMBER);
  return target;
}

const change_role: Route = (ctx, request, claims) => {
  const fields = body_fields(request);
  const role = granted_role(text_in(fields, 'role'));
  if (!role) throw bad_request(CHOOSE_ROLE);
  return as_member(ctx, request, claims, workspace_id(text_in(fields, 'workspaceId')), async (client, place) => {
    const target = await target_in(client, place, fields);
    check(may_change_role(place, target));
    await set_member_role(client, place.workspace_id, target.user_id, role);
    return json_answer(200, { member: member_json({ ...target, role }) });
  });
};

const remove: Route = (ctx, request, claims) => {
  const fields = body_fields(request);
  return as_member(ctx, request, claims, workspace_id(text_in(fields, 'workspaceId')), async (client, place) => {
    const target = await target_in(client, place, fields);
    check(may_remove(place, target));
    await remove_member(client, place.workspace_id, target.user_id);
    return json_answer(200, {});
  });
};

const ROUTES = new Map<string, Route>([
  ['GET v1/team/access', read_access],
  ['GET v1/team/members', list_members],
  ['POST v1/team/members', invite],
  ['PATCH v1/team/members', change_role],
  ['DELETE v1/team/members', remove],
  ['GET v1/team/assignees', list_assignees],
]);

/** `path` is the function's own path, after "team-api/". */
export function team_api(ctx: AuthContext, request: FunctionRequest, path: string): Promise<Answer> {
  const route = ROUTES.get(`${request.method} ${path.replace(/\/+$/, '')}`);
  if (!route) throw not_found('Unknown team request.');
  return route(ctx, request, signed_in(request, SIGN_IN_FOR_TEAM));
}
