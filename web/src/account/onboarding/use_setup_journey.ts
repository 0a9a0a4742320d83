// The setup page's journey: loaded with the session, moved one step at a time, and the first
// task checked in the local store on the desktop, else with the hosted service where there is
// a session.
import { useCallback, useEffect, useRef, useState } from 'react';
import { failure_message } from '../../ui';
import { read_onboarding_status, type OnboardingStatus } from '../integrations/integration_api';
import { is_desktop_runtime } from '../../host/runtime';
import { current_session } from '../session';
import { read_local_onboarding_status } from './local_status';
import {
  move_journey,
  read_onboarding_journey,
  save_onboarding_journey,
  type OnboardingJourney,
  type SetupStep,
} from './journey';

export const LOAD_FAILED = 'Could not open saved setup.';
export const SAVE_FAILED = 'Could not save setup progress.';
export const CHECK_FAILED =
  'We could not confirm your saved records. Check your connection, let cloud sync finish, and try again.';
export const LOCAL_CHECK_FAILED = 'We could not read your saved records on this computer. Try again.';

interface Loaded {
  for: string;
  journey: OnboardingJourney;
  user_id: string;
  signed_in: boolean;
  /** Whether the first task can be checked: always on the desktop, else with a session. */
  can_check: boolean;
}

function useSetupJourney(workspace_id: string) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [load_error, set_load_error] = useState('');
  const [attempt, set_attempt] = useState(0);
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState('');
  const [status, set_status] = useState<OnboardingStatus | null>(null);
  const [checking, set_checking] = useState(false);
  const moving = useRef(false);
  const checking_ref = useRef(false);

  const check = useCallback(() => {
    if (checking_ref.current) return;
    checking_ref.current = true;
    set_checking(true);
    const local = is_desktop_runtime();
    (local ? read_local_onboarding_status : read_onboarding_status)(workspace_id)
      .then(
        (answer) => set_status(answer),
        () => {
          set_status(null);
          set_error(local ? LOCAL_CHECK_FAILED : CHECK_FAILED);
        },
      )
      .finally(() => {
        checking_ref.current = false;
        set_checking(false);
      });
  }, [workspace_id]);

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const session = await current_session();
        const user_id = session?.user.id ?? '';
        const journey = await read_onboarding_journey(workspace_id, user_id);
        if (!current) return;
        const can_check = session !== null || is_desktop_runtime();
        set_loaded({ for: workspace_id, journey, user_id, signed_in: session !== null, can_check });
        if (can_check) check();
      } catch (reason) {
        if (current) set_load_error(failure_message(reason, LOAD_FAILED));
      }
    })();
    return () => {
      current = false;
    };
  }, [workspace_id, attempt, check]);

  const ready = loaded?.for === workspace_id ? loaded : null;

  useEffect(() => {
    if (!ready?.can_check) return undefined;
    window.addEventListener('focus', check);
    return () => window.removeEventListener('focus', check);
  }, [ready?.can_check, check]);

  /** Moves to `target`, noting the current step as skipped when `skip`; resolves whether it saved. */
  const move = useCallback(
    async (target: SetupStep, skip = false): Promise<boolean> => {
      if (!ready || moving.current) return false;
      moving.current = true;
      set_saving(true);
      set_error('');
      try {
        const journey = await save_onboarding_journey(
          workspace_id,
          move_journey(ready.journey, target, skip),
          ready.journey,
          ready.user_id,
        );
        set_loaded({ ...ready, journey });
        return true;
      } catch (reason) {
        set_error(failure_message(reason, SAVE_FAILED));
        return false;
      } finally {
        moving.current = false;
        set_saving(false);
      }
    },
    [ready, workspace_id],
  );

  return {
    journey: ready?.journey ?? null,
    signed_in: ready?.signed_in ?? false,
    can_check: ready?.can_check ?? false,
    /** The business's records are on this computer, not in a hosted account. */
    local: is_desktop_runtime(),
    load_error,
    reopen: () => {
      set_load_error('');
      set_attempt((value) => value + 1);
    },
    saving,
    error,
    status,
    checking,
    check,
    move,
  };
}

export const use_setup_journey = useSetupJourney;
