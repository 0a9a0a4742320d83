// Who keeps supplier bills and returns: the signed-in user of the hosted service. The desktop
// and the guest preview have no shared purchasing, so the dialogs say where to sign in instead.
import { uses_shared_inventory } from './hosted_commands';
import { current_session } from '../session/operations';

export const SUPPLIER_BILLS_SIGN_IN = 'Sign in on the website to track shared supplier bills.';
export const SIGN_IN_TO_CONTINUE = 'Sign in to continue.';

/** The signed-in user's id; fails with the sentence the dialog shows. */
export async function supplier_bills_user(): Promise<string> {
  let shared: boolean;
  try {
    shared = await uses_shared_inventory();
  } catch {
    throw new Error(SIGN_IN_TO_CONTINUE);
  }
  if (!shared) throw new Error(SUPPLIER_BILLS_SIGN_IN);
  const session = await current_session().catch(() => null);
  if (!session) throw new Error(SIGN_IN_TO_CONTINUE);
  return session.user.id;
}
