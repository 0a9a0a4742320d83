// "People & company access": who can use each business and with which role. The owner and
// Admins see the roster, invite e-mail accounts and manage company profiles; the owner changes
// roles; the owner removes anyone below, an Admin removes Team members and Read-only people.
// Embedded in the setup journey it is a region of the page; else a dialog.
import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { request_cloud_refresh } from '../hosted';
import { is_company_profile_session, type Session } from '../session';
import { Modal, StatusNotice, type ActionNotice } from '../../ui';
import { CompanyProfilesManager } from './CompanyProfilesManager';
import { current_company_profile } from './pin_api';
import type { CompanyRole } from './roles';
import {
  change_team_role,
  invite_team_member,
  list_team_members,
  read_team_access,
  remove_team_member,
} from './team_api';
import type { TeamMember } from './team_api';
import {
  DEFAULT_INVITE_ROLE,
  ROLE_GUIDE,
  TEAM_TEXTS as T,
  invite_role_choices,
  invite_status,
  may_change_member_role,
  may_manage_team,
  may_remove_member,
  member_count_text,
  member_name,
  member_role_choices,
  member_role_text,
  removal_question,
  removal_status,
  request_failure,
  role_change_status,
  roster_rows,
  signed_in_text,
} from './team_rules';
import './team.css';

export interface TeamBusiness {
  id: string;
  name: string;
}

export interface TeamAccessPanelProps {
  session: Session;
  businesses: readonly TeamBusiness[];
  onClose: () => void;
  /** A region inside the setup journey instead of a dialog. */
  embedded?: boolean;
}

interface Access {
  /** The role the panel acts with: a profile's own, else the account's. */
  role: CompanyRole;
  members: TeamMember[] | null;
}

export function TeamAccessPanel({ session, businesses, onClose, embedded = false }: TeamAccessPanelProps) {
  const ids = useId();
  const [business, setBusiness] = useState(businesses[0]?.id ?? '');
  const [access, setAccess] = useState<Access | null>(null);
  const [load_error, setLoadError] = useState('');
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<ActionNotice | null>(null);
  const [invite, setInvite] = useState({ email: '', role: DEFAULT_INVITE_ROLE });
  // Answers for a business the panel has since left are dropped.
  const generation = useRef(0);
  const profile_session = is_company_profile_session(session);

  const load = useCallback(
    async (workspace_id: string) => {
      const ticket = ++generation.current;
      setLoadError('');
      try {
        const account_role = await read_team_access(workspace_id, session);
        const profile = profile_session ? await current_company_profile(workspace_id) : null;
        const role = profile?.role ?? account_role;
        const members = may_manage_team(role) ? (await list_team_members(workspace_id, session)).members : null;
        if (ticket === generation.current) setAccess({ role, members });
      } catch (failure) {
        if (ticket === generation.current) setLoadError(request_failure(failure, T.loadFailed));
      }
    },
    [session, profile_session],
  );

  useEffect(() => {
    setAccess(null);
    setNotice(null);
    if (business) void load(business);
  }, [business, load]);

  async function act(action: () => Promise<string>, fallback: string): Promise<boolean> {
    if (busy) return false;
    setBusy(true);
    setNotice(null);
    try {
      const text = await action();
      request_cloud_refresh();
      await load(business);
      setNotice({ kind: 'success', text });
      return true;
    } catch (failure) {
      setNotice({ kind: 'error', text: request_failure(failure, fallback) });
      return false;
    } finally {
      setBusy(false);
    }
  }

  async function send_invite(event: FormEvent) {
    event.preventDefault();
    const email = invite.email.trim();
    const sent = await act(async () => {
      const answer = await invite_team_member(business, email, invite.role, session);
      return invite_status(answer.member?.email || email, answer.invitationSent);
    }, T.inviteFailed);
    if (sent) setInvite({ email: '', role: DEFAULT_INVITE_ROLE });
  }

  const change_role = (member: TeamMember, role: CompanyRole) =>
    void act(async () => {
      await change_team_role(business, member.userId, role, session);
      return role_change_status(member_name(member), role);
    }, T.roleFailed);

  const remove = (member: TeamMember) => {
    if (busy || !window.confirm(removal_question(member_name(member)))) return;
    void act(async () => {
      await remove_team_member(business, member.userId, session);
      return removal_status(member_name(member));
    }, T.removeFailed);
  };

  const manager = access && may_manage_team(access.role);
  const rows = access?.members ? roster_rows(access.members) : [];

  const content: ReactNode =
    businesses.length === 0 ? (
      <p>{T.noBusinesses}</p>
    ) : (
      <div className="stack team-panel" aria-busy={busy}>
        <div className="field">
          <label htmlFor={`${ids}-company`}>Company</label>
          <select id={`${ids}-company`} value={business} onChange={(e) => setBusiness(e.target.value)}>
            {businesses.map((item) => (
              <option key={item.id} value={item.id}>
                {item.name}
              </option>
            ))}
          </select>
        </div>
        {load_error ? (
          <p className="alert" role="alert">
            {load_error}
          </p>
        ) : null}
        {access ? <p>{signed_in_text(profile_session, session.user.email, access.role)}</p> : null}
        <StatusNotice notice={notice} />
        {access && !manager ? <p className="muted">{T.employeeNote}</p> : null}
        {manager ? (
          <CompanyProfilesManager
            workspaceId={business}
            primaryAccount={!profile_session}
            onChanged={() => void load(business)}
          />
        ) : null}
        {manager ? (
          <details className="team-details">
            <summary>{T.invitations}</summary>
            <form className="team-form" onSubmit={(event) => void send_invite(event)}>
              <div className="field">
                <label htmlFor={`${ids}-email`}>Employee email</label>
                <input
                  id={`${ids}-email`}
                  type="email"
                  autoComplete="off"
                  required
                  value={invite.email}
                  onChange={(e) => setInvite((current) => ({ ...current, email: e.target.value }))}
                />
              </div>
              <div className="field">
                <label htmlFor={`${ids}-invite-role`}>Access role</label>
                <select
                  id={`${ids}-invite-role`}
                  data-tutorial-id="invite-role-team"
                  value={invite.role}
                  onChange={(e) => setInvite((current) => ({ ...current, role: e.target.value as CompanyRole }))}
                >
                  {invite_role_choices(access.role).map((choice) => (
                    <option key={choice.value} value={choice.value}>
                      {choice.label}
                    </option>
                  ))}
                </select>
              </div>
              <button type="submit" className="button-primary" data-tutorial-id="invite-team" disabled={busy}>
                {busy ? 'Working…' : 'Invite employee'}
              </button>
            </form>
          </details>
        ) : null}
        {manager ? (
          <section className="team-section" aria-labelledby={`${ids}-roster`}>
            <h3 id={`${ids}-roster`}>
              {T.rosterHeading} <span className="muted">{member_count_text(access.members?.length ?? 0)}</span>
            </h3>
            {rows.length === 0 ? <p className="muted">{access.members ? T.noRoster : T.loading}</p> : null}
            <ul className="team-list" aria-label={T.rosterHeading}>
              {rows.map((member) => (
                <MemberRow
                  key={member.userId}
                  member={member}
                  viewer={access.role}
                  own_user_id={session.user.id}
                  busy={busy}
                  onRole={(role) => change_role(member, role)}
                  onRemove={() => remove(member)}
                />
              ))}
            </ul>
          </section>
        ) : null}
        {!access && !load_error ? <p className="muted">{T.loading}</p> : null}
        <section className="team-guide" aria-label="What each role can do">
          <h3>What each role can do</h3>
          <dl>
            {ROLE_GUIDE.map((item) => (
              <div key={item.role}>
                <dt>{item.role}</dt>
                <dd>{item.text}</dd>
              </div>
            ))}
          </dl>
        </section>
      </div>
    );

  if (embedded) {
    return (
      <section className="team-embedded" role="region" aria-label={T.title}>
        <button type="button" className="modal-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        <p className="eyebrow">{T.eyebrow}</p>
        <h2>{T.title}</h2>
        {content}
      </section>
    );
  }
  return (
    <Modal title={T.title} eyebrow={T.eyebrow} onClose={onClose} cardClassName="team-dialog">
      {content}
    </Modal>
  );
}

interface MemberRowProps {
  member: TeamMember;
  viewer: CompanyRole;
  own_user_id: string;
  busy: boolean;
  onRole: (role: CompanyRole) => void;
  onRemove: () => void;
}

function MemberRow({ member, viewer, own_user_id, busy, onRole, onRemove }: MemberRowProps) {
  const role_id = useId();
  return (
    <li className="team-row">
      <span className="team-row-name">{member_name(member)}</span>
      <span className="muted">{member_role_text(member, own_user_id)}</span>
      <span className="button-row">
        {may_change_member_role(viewer, member) ? (
          <span className="team-inline-field">
            <label htmlFor={role_id} className="visually-hidden">
              {`Role of ${member_name(member)}`}
            </label>
            <select
              id={role_id}
              data-tutorial-id="manage-team-role"
              value={member.role}
              disabled={busy}
              onChange={(e) => onRole(e.target.value as CompanyRole)}
            >
              {member_role_choices().map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </select>
          </span>
        ) : null}
        {may_remove_member(viewer, member, own_user_id) ? (
          <button
            type="button"
            className="button-danger"
            data-tutorial-id="remove-team-member"
            disabled={busy}
            onClick={onRemove}
          >
            Remove
          </button>
        ) : null}
      </span>
    </li>
  );
}
