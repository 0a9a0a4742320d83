// The "Invite your team" step of the setup journey: the people-and-access panel of the business
// when signed in to the hosted backend; else where to sign in to invite employees.
import { useEffect, useState } from 'react';
import { is_cloud_enabled } from '../hosted';
import { current_session, type Session } from '../session';
import { TeamAccessPanel } from './TeamAccessPanel';

export const SIGN_IN_TO_INVITE = 'Sign in on the Ostrabel website to invite employees to this location.';

export interface TeamSetupStepProps {
  business: { id: string; name: string };
  /** Closing the panel moves the journey on. */
  onClose: () => void;
}

export function TeamSetupStep({ business, onClose }: TeamSetupStepProps) {
  const [session, setSession] = useState<Session | null>(null);

  useEffect(() => {
    if (!is_cloud_enabled()) return undefined;
    let live = true;
    current_session().then(
      (found) => live && setSession(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (!session) return <p>{SIGN_IN_TO_INVITE}</p>;
  return <TeamAccessPanel session={session} businesses={[business]} onClose={onClose} embedded />;
}
