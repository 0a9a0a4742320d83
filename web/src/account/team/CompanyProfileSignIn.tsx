// "Who’s using Ostrabel?": on an authorised shared computer, a person picks their company
// profile and signs in with a private PIN (choosing it at the first sign-in).
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import type { Session } from '../session';
import { list_company_profiles, sign_in_company_profile, type CompanyProfile } from './pin_api';
import { PIN_PATTERN, SIGN_IN_TEXTS as T, sign_in_button_text } from './profile_rules';
import { role_label } from './roles';
import { request_failure } from './team_rules';
import '../entry/account_entry.css';
import './team.css';

export interface CompanyProfileSignInProps {
  onReady: (session: Session, profile: CompanyProfile) => void;
  /** Leads to the owner's e-mail sign-in (and its password recovery). */
  onOwnerSignIn?: () => void;
  /** Offers only this profile: its session ended and it signs in again. */
  resumeProfileId?: string;
  /** A sentence of the gate to show above the list. */
  notice?: string;
}

interface PinFields {
  pin: string;
  next: string;
  confirm: string;
}

const EMPTY: PinFields = { pin: '', next: '', confirm: '' };

export function CompanyProfileSignIn({
  onReady,
  onOwnerSignIn,
  resumeProfileId,
  notice = '',
}: CompanyProfileSignInProps) {
  const [company, setCompany] = useState('');
  const [profiles, setProfiles] = useState<CompanyProfile[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [chosen, setChosen] = useState<CompanyProfile | null>(null);
  const [fields, setFields] = useState<PinFields>(EMPTY);
  const [change_required, setChangeRequired] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [forgot, setForgot] = useState(false);

  const load = useCallback(async () => {
    setLoading(true);
    setError('');
    try {
      const list = await list_company_profiles();
      setCompany(list.company);
      setProfiles(resumeProfileId ? list.profiles.filter((p) => p.id === resumeProfileId) : list.profiles);
    } catch (failure) {
      setError(request_failure(failure, T.loadFailed));
    } finally {
      setLoading(false);
    }
  }, [resumeProfileId]);

  useEffect(() => {
    void load();
  }, [load]);

  const choose = (profile: CompanyProfile | null) => {
    setChosen(profile);
    setFields(EMPTY);
    setChangeRequired(false);
    setError('');
  };

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (!chosen || busy) return;
    if (change_required && fields.next !== fields.confirm) {
      setError(T.pinsDiffer);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const answer = await sign_in_company_profile(chosen.id, fields.pin, change_required ? fields.next : null);
      if ('mustChangePin' in answer) {
        setChangeRequired(true);
        setFields((current) => ({ ...current, next: '', confirm: '' }));
      } else {
        setFields(EMPTY);
        onReady(answer.session, answer.profile);
      }
    } catch (failure) {
      setError(request_failure(failure, T.signInFailed));
    } finally {
      setBusy(false);
    }
  }

  const pin_input = (name: keyof PinFields, label: string, autoFocus = false) => (
    <label className="account-field">
      <span>{label}</span>
      <input
        type="password"
        name={name}
        inputMode="numeric"
        autoComplete="off"
        required
        minLength={6}
        maxLength={12}
        pattern={PIN_PATTERN}
        autoFocus={autoFocus}
        value={fields[name]}
        onChange={(e) => setFields((current) => ({ ...current, [name]: e.target.value.replace(/\D/g, '') }))}
      />
    </label>
  );

  return (
    <main id="main-content" className="account-entry">
      <section className="account-card profile-sign-in" aria-labelledby="profile-sign-in-heading">
        <p className="account-kicker">{company || T.defaultCompany}</p>
        <h1 id="profile-sign-in-heading">{T.heading}</h1>
        {notice ? (
          <p className="status-text" role="status">
            {notice}
          </p>
        ) : null}
        {resumeProfileId ? <p className="account-intro">{T.resuming}</p> : null}
        {chosen ? (
          <form className="stack" onSubmit={(event) => void submit(event)}>
            <p className="profile-chosen">
              <strong>{chosen.name}</strong> <span className="muted">{role_label(chosen.role)}</span>
            </p>
            {pin_input('pin', change_required ? T.temporaryPin : T.yourPin, !change_required)}
            {change_required ? (
              <>
                <p className="alert alert-warning" role="status">
                  {T.changeRequired}
                </p>
                {pin_input('next', T.choosePin, true)}
                {pin_input('confirm', T.confirmPin)}
                <p className="account-note">{T.pinHint}</p>
              </>
            ) : null}
            {error ? (
              <p className="alert alert-error" role="alert">
                {error}
              </p>
            ) : null}
            <button type="submit" className="button-primary" disabled={busy}>
              {sign_in_button_text(busy, change_required)}
            </button>
            <div className="button-row">
              {resumeProfileId ? null : (
                <button type="button" className="button-ghost" disabled={busy} onClick={() => choose(null)}>
                  {T.anotherPerson}
                </button>
              )}
              <button type="button" className="button-ghost" onClick={() => setForgot((open) => !open)}>
                {T.forgotPin}
              </button>
            </div>
          </form>
        ) : (
          <div className="stack">
            {loading && !profiles ? <p className="muted">{T.loading}</p> : null}
            {error ? (
              <p className="alert alert-error" role="alert">
                {error}
              </p>
            ) : null}
            {profiles && profiles.length === 0 && !resumeProfileId ? <p>{T.noProfiles}</p> : null}
            {profiles && profiles.length > 0 ? (
              <ul className="profile-choices" aria-label="Company profiles">
                {profiles.map((profile) => (
                  <li key={profile.id}>
                    <button type="button" className="profile-choice" onClick={() => choose(profile)}>
                      <strong>{profile.name}</strong>
                      <span>{role_label(profile.role)}</span>
                    </button>
                  </li>
                ))}
              </ul>
            ) : null}
            <div className="button-row">
              <button type="button" className="button-ghost" disabled={loading} onClick={() => void load()}>
                {T.refresh}
              </button>
              <button type="button" className="button-ghost" onClick={() => setForgot((open) => !open)}>
                {T.forgotPin}
              </button>
            </div>
          </div>
        )}
        {forgot ? <p className="account-note">{T.forgotPinHelp}</p> : null}
        {onOwnerSignIn ? (
          <button type="button" className="button-ghost account-link" onClick={onOwnerSignIn}>
            {T.ownerSignIn}
          </button>
        ) : null}
        <p className="account-note">{T.footer}</p>
      </section>
    </main>
  );
}
