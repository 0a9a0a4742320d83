// For a company profile signed in with its PIN: the check that its session still stands.
import type { Session } from '../../session';

export class PinSessionEndedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PinSessionEndedError';
  }
}

export async function check_company_pin_session(session: Session): Promise<void> {
  void session;
  throw new Error('not yet');
}
