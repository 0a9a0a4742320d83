// Who records shared production: the signed-in user of the hosted service, outside the desktop
// and the guest preview.
import { is_cloud_enabled } from '../hosted/config';
import { current_session } from '../session/operations';
import { in_guest_preview } from './hosted_commands';

/** The signed-in user's id; fails with the sentence the production panel shows. */
export async function production_user(): Promise<string> {
  if (!is_cloud_enabled() || in_guest_preview()) throw new Error('Sign in online to record shared production.');
  const session = await current_session().catch(() => null);
  if (!session) throw new Error('Sign in again to record production.');
  return session.user.id;
}
