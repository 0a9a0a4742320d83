// What the counter page asks of the outside world, in one place so that screens can be shown
// against a stand-in: the hosted commands and card function, the signed-in user, the record
// store, the provider's authorisation and leaving the page for an address.
import type { ModuleRecord } from '../../data/types';

export type HostedAnswerObject = Record<string, unknown>;

export interface CheckoutServices {
  /** The signed-in user's id, or "" when nobody is signed in. */
  user_id(): Promise<string>;
  command(workspace_id: string, action: string, payload: HostedAnswerObject, user_id: string): Promise<unknown>;
  api(workspace_id: string, action: string, payload: HostedAnswerObject, user_id: string): Promise<unknown>;
  /** The customers matching `{query}`, or the one `{id}` names (the action `customers`); changes nothing. */
  customers(workspace_id: string, payload: { query: string } | { id: string }, user_id: string): Promise<unknown>;
  /** Every customer record of the business, read a page at a time, for an import to be checked against. */
  customer_records(workspace_id: string, user_id: string): Promise<ModuleRecord[]>;
  /** Sends one batch of an import; answers the rows the server confirmed. */
  import_batch(
    workspace_id: string,
    kind: 'products' | 'customers',
    batch: { id: string; rows: { id: string; data: unknown }[] },
    user_id: string,
  ): Promise<unknown[]>;
  merge(rows: ModuleRecord[]): Promise<void>;
  /** Sends an import recovery action (the import wizard's "Correct an import" panel). */
  recovery(workspace_id: string, action: string, payload: HostedAnswerObject, user_id: string): Promise<unknown>;
  /** Fails unless the signed-in user is still `user_id` (for the same panel). */
  authorise_recovery(user_id: string): Promise<void>;
  /** The provider's authorisation address for connecting card payments. */
  authorization_url(workspace_id: string): Promise<unknown>;
  /** Leaves the page for the address (checked by the caller). */
  navigate(address: string): void;
  online(): boolean;
}
