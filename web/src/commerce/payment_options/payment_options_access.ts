// Who may change a business's payment options. On the desktop (and wherever the hosted backend
// is not configured) the person at the computer may. In web mode the signed-in user must be the
// business's owner or an administrator; until sign-in and the integrations list exist in this
// page, `hosted_payment_options_role_check` refuses.
import { is_cloud_enabled } from '../../account/hosted/config';

export const OWNER_OR_ADMIN_ONLY = 'Only this business’s owner or administrator can change customer payment options.';

/** The web-mode check of the signed-in user's role in the business; rejects with the sentence to show. */
export async function hosted_payment_options_role_check(workspace_id: string): Promise<void> {
  void workspace_id;
  throw new Error(OWNER_OR_ADMIN_ONLY);
}

/** Resolves when this user may change the business's payment options; rejects with the reason. */
export async function check_payment_options_access(workspace_id: string): Promise<void> {
  if (!is_cloud_enabled()) return;
  await hosted_payment_options_role_check(workspace_id);
}
