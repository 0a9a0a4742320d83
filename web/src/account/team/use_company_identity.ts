// Who the signed-in person is in the company: a profile's name and role, or the access summary of
// an e-mail account's memberships. Read again when a synchronisation pass ends.
import { useEffect, useRef, useState } from 'react';
import { is_company_profile_session, type Session } from '../session';
import { read_workspace_members, roles_of } from './company_access';
import { current_company_profile, type CompanyProfile } from './pin_api';
import { company_access_summary, role_label } from './roles';

export const ACCESS_SUMMARY_START = 'Company access';
export const ACCESS_UNCHECKED = 'Company access could not be checked';
export const LOCATION_ACCESS_CHANGED_EVENT = 'ostrabel:location-access-changed';

export interface CompanyIdentity {
  profile: CompanyProfile | null;
  summary: string;
}

/** The banner's identity: "name · role" for a profile, else "e-mail · access summary". */
export function identity_text(session: Session, identity: CompanyIdentity): string {
  if (identity.profile) return `${identity.profile.name} · ${role_label(identity.profile.role)}`;
  return `${session.user.email || 'Signed in'} · ${identity.summary}`;
}

/** With a known summary (read with the sign-in), the members are read again only when a pass ends. */
function useCompanyIdentity(
  session: Session,
  known_profile: CompanyProfile | null,
  known_summary = '',
): CompanyIdentity {
  const [profile, setProfile] = useState<CompanyProfile | null>(known_profile);
  const [summary, setSummary] = useState(known_summary || ACCESS_SUMMARY_START);
  const summary_known = known_summary !== '';
  const latest = useRef(0);

  useEffect(() => {
    if (!is_company_profile_session(session) || known_profile) return undefined;
    let live = true;
    current_company_profile().then(
      (found) => live && setProfile(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [session, known_profile]);

  useEffect(() => {
    let live = true;
    // Only the answer of the latest read counts.
    const read = () => {
      const ticket = ++latest.current;
      read_workspace_members(session).then(
        (members) =>
          live && ticket === latest.current && setSummary(company_access_summary(roles_of(members, session.user.id))),
        () => live && ticket === latest.current && setSummary(ACCESS_UNCHECKED),
      );
    };
    if (!summary_known) read();
    window.addEventListener(LOCATION_ACCESS_CHANGED_EVENT, read);
    return () => {
      live = false;
      window.removeEventListener(LOCATION_ACCESS_CHANGED_EVENT, read);
    };
  }, [session, summary_known]);

  return { profile, summary };
}

export const use_company_identity = useCompanyIdentity;
