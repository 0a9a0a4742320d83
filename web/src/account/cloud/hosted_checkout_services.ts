// The counter page's services in web mode: the hosted commands and card function, the session,
// the browser record store and the provider's authorisation.
import type { CheckoutServices } from '../../commerce/checkout/checkout_services';
import { start_integration_oauth } from '../integrations/integration_api';
import { current_session } from '../session/operations';
import { assert_same_signed_in_user } from '../../import/journal/signed_in_user';
import {
  call_checkout_command,
  call_checkout_read,
  call_commerce_api,
  call_commerce_import,
  call_import_recovery_command,
  list_cloud_module_records,
  merge_cloud_rows,
} from './hosted_commands';

export const hosted_checkout_services: CheckoutServices = {
  async user_id() {
    const session = await current_session().catch(() => null);
    return session?.user.id ?? '';
  },
  command: call_checkout_command,
  api: call_commerce_api,
  customers: (workspace_id, payload, user_id) => call_checkout_read(workspace_id, 'customers', payload, user_id),
  customer_records: (workspace_id, user_id) => list_cloud_module_records(workspace_id, 'customers', user_id),
  import_batch: (workspace_id, kind, batch, user_id) =>
    call_commerce_import(workspace_id, kind, batch, user_id, 'checkout'),
  merge: merge_cloud_rows,
  recovery: call_import_recovery_command,
  authorise_recovery: assert_same_signed_in_user,
  async authorization_url(workspace_id) {
    const answer = await start_integration_oauth(workspace_id, 'stripe');
    return (answer as { authorizationUrl?: unknown } | null)?.authorizationUrl;
  },
  navigate(address) {
    window.location.assign(address);
  },
  online() {
    return typeof navigator === 'undefined' || navigator.onLine !== false;
  },
};
