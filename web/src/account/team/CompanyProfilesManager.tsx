// "People & PINs": the company profiles of a business and the computers they sign in on. The
// owner adds, disables and gives roles to profiles, resets any PIN and authorises or revokes
// computers; an Admin resets Team members' PINs. One action runs at a time.
import { useCallback, useEffect, useId, useState, type FormEvent } from 'react';
import { request_cloud_refresh } from '../hosted';
import { StatusNotice, type ActionNotice } from '../../ui';
import {
  change_company_profile_role,
  create_company_profile,
  disable_company_profile,
  manage_company_profiles,
  pair_shared_computer,
  reset_company_pin,
  revoke_shared_computer,
  type CompanyProfile,
  type ProfileManagement,
} from './pin_api';
import {
  MANAGER_TEXTS as T,
  NAME_LIMIT,
  computer_status,
  profile_role_choices,
  profile_status,
  reset_pin_label,
  temporary_pin_text,
  temporary_pin_title,
} from './profile_rules';
import { role_label, type CompanyRole } from './roles';
import { request_failure } from './team_rules';

export interface CompanyProfilesManagerProps {
  workspaceId: string;
  /** Signed in with an e-mail account (not a company profile): only it authorises computers. */
  primaryAccount: boolean;
  /** Told after each change of the company's profiles (the people they add count in its roster). */
  onChanged?: () => void;
}

interface HandedPin {
  name: string;
  pin: string;
}

export function CompanyProfilesManager({ workspaceId, primaryAccount, onChanged }: CompanyProfilesManagerProps) {
  const ids = useId();
  const [data, setData] = useState<ProfileManagement | null>(null);
  const [load_error, setLoadError] = useState('');
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<ActionNotice | null>(null);
  const [handed, setHanded] = useState<HandedPin | null>(null);
  const [person, setPerson] = useState({ name: '', role: 'member' as CompanyRole });
  const [computer, setComputer] = useState<{ name: string; password: string }>({
    name: T.defaultComputerName,
    password: '',
  });

  const load = useCallback(async () => {
    setLoadError('');
    try {
      setData(await manage_company_profiles(workspaceId));
    } catch (failure) {
      setLoadError(request_failure(failure, T.loadFailed));
    }
  }, [workspaceId]);

  useEffect(() => {
    setData(null);
    setNotice(null);
    setHanded(null);
    void load();
  }, [load]);

  /** Runs one action: its temporary PIN (if any) is shown, the list reloaded, the outcome told. */
  async function run(action: () => Promise<string | void>, name = '', done: string = T.updated): Promise<boolean> {
    if (busy) return false;
    setBusy(true);
    setNotice(null);
    try {
      const pin = await action();
      request_cloud_refresh();
      if (pin) setHanded({ name, pin });
      await load();
      onChanged?.();
      setNotice({ kind: 'success', text: done });
      return true;
    } catch (failure) {
      setNotice({ kind: 'error', text: request_failure(failure, T.actionFailed) });
      return false;
    } finally {
      setBusy(false);
    }
  }

  async function add(event: FormEvent) {
    event.preventDefault();
    const name = person.name.trim();
    if (await run(() => create_company_profile(workspaceId, name, person.role), name))
      setPerson({ name: '', role: 'member' });
  }

  async function authorize(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const { name, password } = computer;
    setComputer((current) => ({ ...current, password: '' }));
    setBusy(true);
    setNotice(null);
    try {
      await pair_shared_computer(workspaceId, name.trim(), password);
      await load();
      setNotice({ kind: 'success', text: T.authorized });
    } catch (failure) {
      setNotice({ kind: 'error', text: request_failure(failure, T.authorizeFailed) });
    } finally {
      setBusy(false);
    }
  }

  if (!data) {
    return (
      <section className="team-section" aria-label={T.heading}>
        <h3>{T.heading}</h3>
        {load_error ? (
          <>
            <p className="alert" role="alert">
              {load_error}
            </p>
            <button type="button" className="button-ghost" onClick={() => void load()}>
              {T.retry}
            </button>
          </>
        ) : (
          <p className="muted">{T.loading}</p>
        )}
      </section>
    );
  }

  const manage = data.canManageProfiles;
  const choices = profile_role_choices(data.profiles);
  const chosen_role = choices.some((choice) => choice.value === person.role) ? person.role : 'member';

  return (
    <section className="team-section" aria-label={T.heading} aria-busy={busy}>
      <h3>{T.heading}</h3>
      {manage ? (
        <form className="team-form" onSubmit={(event) => void add(event)}>
          <div className="field">
            <label htmlFor={`${ids}-name`}>{T.personName}</label>
            <input
              id={`${ids}-name`}
              required
              maxLength={NAME_LIMIT}
              value={person.name}
              onChange={(e) => setPerson((current) => ({ ...current, name: e.target.value }))}
            />
          </div>
          <div className="field">
            <label htmlFor={`${ids}-role`}>{T.assignedRole}</label>
            <select
              id={`${ids}-role`}
              value={chosen_role}
              onChange={(e) => setPerson((current) => ({ ...current, role: e.target.value as CompanyRole }))}
            >
              {choices.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </select>
          </div>
          <button type="submit" className="button-primary" disabled={busy || person.name.trim() === ''}>
            {T.add}
          </button>
        </form>
      ) : (
        <p className="muted">{T.adminNote}</p>
      )}
      {handed ? (
        <div className="temporary-pin" role="region" aria-label={temporary_pin_title(handed.name)}>
          <h4>{temporary_pin_title(handed.name)}</h4>
          <p className="temporary-pin-digits">{handed.pin}</p>
          <p>{temporary_pin_text(handed.name)}</p>
          <button type="button" className="button" onClick={() => setHanded(null)}>
            {T.handedOver}
          </button>
        </div>
      ) : null}
      <StatusNotice notice={notice} />
      <ul className="team-list" aria-label="Company profiles">
        {data.profiles.map((profile) => (
          <ProfileRow
            key={profile.id}
            profile={profile}
            manage={manage}
            busy={busy}
            onReset={() => void run(() => reset_company_pin(workspaceId, profile.id), profile.name, T.resetDone)}
            onDisable={() => void run(() => disable_company_profile(workspaceId, profile.id))}
            onRole={(role) => void run(() => change_company_profile_role(workspaceId, profile.id, role))}
          />
        ))}
      </ul>
      {manage && primaryAccount ? (
        <details className="team-details">
          <summary>{T.authorize}</summary>
          <form className="team-form" onSubmit={(event) => void authorize(event)}>
            <p className="muted">{T.authorizeHelp}</p>
            <div className="field">
              <label htmlFor={`${ids}-computer`}>{T.computerName}</label>
              <input
                id={`${ids}-computer`}
                required
                maxLength={NAME_LIMIT}
                value={computer.name}
                onChange={(e) => setComputer((current) => ({ ...current, name: e.target.value }))}
              />
            </div>
            <div className="field">
              <label htmlFor={`${ids}-password`}>{T.ownerPassword}</label>
              <input
                id={`${ids}-password`}
                type="password"
                autoComplete="current-password"
                required
                value={computer.password}
                onChange={(e) => setComputer((current) => ({ ...current, password: e.target.value }))}
              />
            </div>
            <button type="submit" className="button-primary" disabled={busy}>
              {T.authorizeButton}
            </button>
          </form>
        </details>
      ) : null}
      {manage && !primaryAccount ? <p className="muted">{T.profileNote}</p> : null}
      {data.devices.length > 0 ? (
        <>
          <h4>{T.computers}</h4>
          <ul className="team-list" aria-label={T.computers}>
            {data.devices.map((device) => (
              <li key={device.id} className="team-row">
                <span className="team-row-name">{device.name}</span>
                <span className="muted">{computer_status(device)}</span>
                {device.revoked ? null : (
                  <button
                    type="button"
                    className="button-danger"
                    disabled={busy}
                    onClick={() => void run(() => revoke_shared_computer(workspaceId, device.id))}
                  >
                    {T.revoke}
                  </button>
                )}
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </section>
  );
}

interface ProfileRowProps {
  profile: CompanyProfile;
  manage: boolean;
  busy: boolean;
  onReset: () => void;
  onDisable: () => void;
  onRole: (role: CompanyRole) => void;
}

function ProfileRow({ profile, manage, busy, onReset, onDisable, onRole }: ProfileRowProps) {
  const role_id = useId();
  return (
    <li className="team-row">
      <span className="team-row-name">{profile.name}</span>
      <span className="muted">{profile_status(profile)}</span>
      {profile.disabled ? null : (
        <span className="button-row">
          <button type="button" className="button-ghost" disabled={busy} onClick={onReset}>
            {reset_pin_label(profile.name)}
          </button>
          {manage ? (
            <button type="button" className="button-danger" disabled={busy} onClick={onDisable}>
              {T.disable}
            </button>
          ) : null}
          {manage && profile.role !== 'owner' ? (
            <span className="team-inline-field">
              <label htmlFor={role_id}>{T.assignedRole}</label>
              <select
                id={role_id}
                value={profile.role}
                disabled={busy}
                onChange={(e) => onRole(e.target.value as CompanyRole)}
              >
                {(['admin', 'member'] as const).map((role) => (
                  <option key={role} value={role}>
                    {role_label(role)}
                  </option>
                ))}
              </select>
            </span>
          ) : null}
        </span>
      )}
    </li>
  );
}
