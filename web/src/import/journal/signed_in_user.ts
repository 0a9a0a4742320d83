// The check that the signed-in account is still the one a saved import or correction belongs to.
import { current_session } from '../../account/session/operations';

export const CORRECTIONS_ACCOUNT_CHANGED =
  'Your signed-in account changed. Reopen Switch Center to view saved corrections.';

export async function assert_same_signed_in_user(user_id: string): Promise<void> {
  const session = await current_session().catch(() => null);
  if (!user_id || session?.user.id !== user_id) throw new Error(CORRECTIONS_ACCOUNT_CHANGED);
}
