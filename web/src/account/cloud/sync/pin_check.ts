// For a company profile signed in with its PIN: the check that its session still stands
// before and after the cloud copy is read or changed. Ordinary accounts pass unchecked.
import { HostedRequestError, hosted_function_request } from '../../hosted';
import { current_session, is_company_profile_session, type Session } from '../../session';

export const ENTER_PIN_AGAIN_MESSAGE = 'Enter your PIN again to continue.';
export const PROFILE_SESSION_ENDED_MESSAGE =
  'This profile session ended. Your unsynced work is kept on this computer. Enter your PIN again.';
export const PIN_CHECK_FAILED_MESSAGE =
  'Could not check your company session. Your saved work is kept; retry when connected.';

/** The company profile's session ended: the person must enter the PIN again. */
export class PinSessionEndedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PinSessionEndedError';
  }
}

export async function check_company_pin_session(session: Session): Promise<void> {
  if (!is_company_profile_session(session)) return;
  const current = await current_session();
  if (!current || current.user.id !== session.user.id) throw new PinSessionEndedError(ENTER_PIN_AGAIN_MESSAGE);
  try {
    await hosted_function_request('company-pin-api', current, {
      method: 'POST',
      body: { action: 'current' },
      failure_message: PIN_CHECK_FAILED_MESSAGE,
      timeout_message: PIN_CHECK_FAILED_MESSAGE,
    });
  } catch (error) {
    if (error instanceof HostedRequestError && (error.status === 401 || error.status === 403)) {
      throw new PinSessionEndedError(PROFILE_SESSION_ENDED_MESSAGE);
    }
    throw new Error(PIN_CHECK_FAILED_MESSAGE);
  }
}
