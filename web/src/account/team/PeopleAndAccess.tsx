// The "People & access" button of the account banner and the panel it opens (also opened by the
// `ostrabel:open-team` event from anywhere in the application).
import { useCallback, useEffect, useState } from 'react';
import type { Session } from '../session';
import { list_company_businesses } from './company_businesses';
import { TeamAccessPanel, type TeamBusiness } from './TeamAccessPanel';
import { OPEN_TEAM_EVENT, TEAM_TEXTS, request_failure } from './team_rules';

export function PeopleAndAccess({ session }: { session: Session }) {
  const [open, setOpen] = useState(false);
  const [businesses, setBusinesses] = useState<TeamBusiness[] | null>(null);
  const [error, setError] = useState('');

  const show = useCallback(() => {
    setOpen(true);
    setBusinesses(null);
    setError('');
    list_company_businesses(session).then(setBusinesses, (failure: unknown) =>
      setError(request_failure(failure, TEAM_TEXTS.loadFailed)),
    );
  }, [session]);

  useEffect(() => {
    window.addEventListener(OPEN_TEAM_EVENT, show);
    return () => window.removeEventListener(OPEN_TEAM_EVENT, show);
  }, [show]);

  return (
    <>
      <button type="button" className="button-ghost" data-tutorial-id="open-team" onClick={show}>
        People &amp; access
      </button>
      {open && businesses ? (
        <TeamAccessPanel session={session} businesses={businesses} onClose={() => setOpen(false)} />
      ) : null}
      {open && error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : null}
    </>
  );
}
