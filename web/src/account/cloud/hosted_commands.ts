// The one transport of the shared stock and purchasing features in web mode: whether stock is
// shared, one authenticated POST to a hosted procedure with its time-out and account checks,
// a wrapper per procedure, the merge of answered rows into the browser record store, and the
// paged read of a module's hosted records. The desktop program never reaches the hosted
// service: every call here refuses there.
import { hosted_backend_config, is_cloud_enabled } from '../hosted/config';
import { hosted_headers, hosted_json_request } from '../hosted/request';
import { current_session } from '../session/operations';
import { mutate_record_store } from '../../data/store/record_store';
import type { ModuleRecord } from '../../data/types';

export const WEB_ONLY_MESSAGE = 'Open Ostrabel on the website and sign in to use shared checkout.';
export const SIGN_IN_MESSAGE = 'Sign in to continue.';
export const SIGN_IN_AGAIN_MESSAGE = 'Sign in again before changing shared inventory.';
export const NOT_CONFIRMED_MESSAGE = 'Could not confirm the save. Keep this draft and retry with the same request.';
export const LOOKUP_ACCOUNT_MESSAGE = 'Your signed-in account changed. Reopen the Switch Center.';
export const LOOKUP_FAILED_MESSAGE = 'Could not check all existing records. Refresh and retry before importing.';
export const LOOKUP_DUPLICATE_MESSAGE = 'Your records changed during review. Refresh and retry.';
export const LOOKUP_UNFINISHED_MESSAGE =
  'Could not finish checking the existing records. Please contact support before importing.';

/** Asks the synchronisation loop to pull the hosted changes. */
export const CLOUD_REFRESH_EVENT = 'ostrabel:cloud-refresh-requested';
export const GUEST_PREVIEW_KEY = 'lindenvale.cloud.guest-preview';

const TIMEOUT_MS = 45_000;
const LOOKUP_PAGE = 500;
const LOOKUP_PAGES = 100;

export type HostedAnswerObject = Record<string, unknown>;

/** The account sentences of one feature: before the call, and after it when the user changed meanwhile. */
export interface AccountCheck {
  user_id: string;
  before: string;
  after: string;
}

/** The account check of a procedure whose callers name themselves by `label`. */
export function account_check(user_id: string, label: string): AccountCheck {
  return {
    user_id,
    before: `Your account changed. Reopen ${label}.`,
    after: `Your account changed. Reopen ${label} to confirm the saved request.`,
  };
}

function is_object(value: unknown): value is HostedAnswerObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Whether this tab is the guest preview, which keeps its data in the browser only. */
export function in_guest_preview(): boolean {
  try {
    return typeof sessionStorage !== 'undefined' && sessionStorage.getItem(GUEST_PREVIEW_KEY) === '1';
  } catch {
    return false;
  }
}

/**
 * Whether stock is shared through the hosted service: never on the desktop or in the guest
 * preview; otherwise when someone is signed in (signed out, it fails with the sign-in sentence).
 */
export async function uses_shared_inventory(): Promise<boolean> {
  if (!is_cloud_enabled() || in_guest_preview()) return false;
  if (!(await current_session())) throw new Error(SIGN_IN_AGAIN_MESSAGE);
  return true;
}

/** Tells the synchronisation loop to pull what the hosted service changed. */
export function request_cloud_refresh(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(CLOUD_REFRESH_EVENT));
}

/**
 * One POST to the hosted service at `path` (after the base URL), as the signed-in user. With an
 * account check, the signed-in user must be that user before the call and still after it, so
 * that an answer is never applied to another user's screen. No retry: a lost answer fails, and
 * the caller's saved request settles it. `fallback` is the sentence of a failure without one.
 */
export async function post_hosted_command(
  path: string,
  body: HostedAnswerObject,
  check: AccountCheck | null,
  fallback = NOT_CONFIRMED_MESSAGE,
): Promise<HostedAnswerObject> {
  return (await post_hosted(path, body, check, fallback, is_object)) as HostedAnswerObject;
}

/** The POST of `post_hosted_command`, taking the answers that `accept` admits. */
async function post_hosted(
  path: string,
  body: HostedAnswerObject,
  check: AccountCheck | null,
  fallback: string,
  accept: (data: unknown) => boolean,
): Promise<unknown> {
  if (!is_cloud_enabled()) throw new Error(WEB_ONLY_MESSAGE);
  const session = await current_session();
  if (!session) throw new Error(SIGN_IN_MESSAGE);
  if (check && session.user.id !== check.user_id) throw new Error(check.before);
  let answer: Awaited<ReturnType<typeof hosted_json_request>> | null;
  try {
    answer = await hosted_json_request(`${hosted_backend_config().baseUrl}${path}`, {
      method: 'POST',
      headers: hosted_headers(session),
      body,
      timeout_ms: TIMEOUT_MS,
      timeout_message: fallback,
    });
  } catch {
    answer = null;
  }
  if (check) {
    const after = await current_session().catch(() => null);
    if (!after || after.user.id !== check.user_id) throw new Error(check.after);
  }
  if (!answer?.ok || !accept(answer.data)) {
    const data = answer && is_object(answer.data) ? answer.data : null;
    const message = data && typeof data.message === 'string' ? data.message.trim() : '';
    throw new Error(message || fallback);
  }
  return answer.data;
}

function procedure_body(workspace_id: string, action: string, payload: HostedAnswerObject): HostedAnswerObject {
  return { p_workspace_id: workspace_id, p_action: action, p_payload: payload };
}

/** A wrapper of one procedure: its account check names `label`; `refresh` asks for a pull after an answer. */
function procedure_call(name: string, label: string, refresh: boolean) {
  return async (
    workspace_id: string,
    action: string,
    payload: HostedAnswerObject,
    user_id: string,
  ): Promise<HostedAnswerObject> => {
    const answer = await post_hosted_command(
      `/rest/v1/rpc/${name}`,
      procedure_body(workspace_id, action, payload),
      account_check(user_id, label),
    );
    if (refresh) request_cloud_refresh();
    return answer;
  };
}

/** Products and stock movements of the shared inventory. */
export const call_commerce_command = procedure_call('commerce_command', 'Inventory', true);

/** Counter sales: overview, sales, receipts, returns, settings and products. */
export const call_checkout_command = procedure_call('commerce_command', 'checkout', true);

/** A read of counter sales that changes nothing (the customer chooser's matches): no refresh is asked. */
export const call_checkout_read = procedure_call('commerce_command', 'checkout', false);

/**
 * The card payment function of counter sales (`status`, `checkout`, `verify`, `cancel`,
 * `refund`): the action after the function's address, the workspace beside the payload's fields.
 */
export async function call_commerce_api(
  workspace_id: string,
  action: string,
  payload: HostedAnswerObject,
  user_id: string,
): Promise<HostedAnswerObject> {
  const answer = await post_hosted_command(
    `/functions/v1/commerce-api/${encodeURIComponent(action)}`,
    { workspaceId: workspace_id, ...payload },
    account_check(user_id, 'checkout'),
  );
  request_cloud_refresh();
  return answer;
}

/** Receiving of purchase orders: `read`, `receive`, `cancel_request`. */
export const call_purchase_command = procedure_call('purchase_command', 'Purchase Orders', true);

/** Supplier bills with their payments, credits, refunds and credit applications. */
export const call_supplier_bill_command = procedure_call('supplier_bill_command', 'supplier bills', false);

/** Goods sent back to the supplier of a purchase order. */
export const call_supplier_return_command = procedure_call('supplier_return_command', 'supplier bills', false);

/**
 * One batch of an import (`import_products` or `import_customers`): answers the confirmed
 * records, a list (or an object holding the list as `records`), and asks for a refresh. The
 * account check names the page the import was started from (`label`).
 */
export async function call_commerce_import(
  workspace_id: string,
  kind: 'products' | 'customers',
  batch: { id: string; rows: { id: string; data: unknown }[] },
  user_id: string,
  label = 'the Switch Center',
): Promise<unknown[]> {
  const answer = await post_hosted(
    '/rest/v1/rpc/commerce_command',
    procedure_body(workspace_id, `import_${kind}`, { id: batch.id, rows: batch.rows }),
    account_check(user_id, label),
    NOT_CONFIRMED_MESSAGE,
    (data) => Array.isArray(data) || (is_object(data) && Array.isArray(data.records)),
  );
  request_cloud_refresh();
  return (Array.isArray(answer) ? answer : (answer as HostedAnswerObject).records) as unknown[];
}

/**
 * Listing, previewing, reversing and reviewing saved import batches (the "Correct an import"
 * panel); `list` answers a list, the other actions an object.
 */
export async function call_import_recovery_command(
  workspace_id: string,
  action: string,
  payload: HostedAnswerObject,
  user_id: string,
): Promise<unknown> {
  const answer = await post_hosted(
    '/rest/v1/rpc/import_recovery_command',
    procedure_body(workspace_id, action, payload),
    account_check(user_id, 'the Switch Center'),
    NOT_CONFIRMED_MESSAGE,
    (data) => Array.isArray(data) || is_object(data),
  );
  request_cloud_refresh();
  return answer;
}

/** Production completions; merges the answered records and asks for a refresh after a write. */
export async function call_manufacturing_command(
  workspace_id: string,
  action: string,
  payload: HostedAnswerObject,
  user_id: string,
): Promise<HostedAnswerObject> {
  const answer = await post_hosted_command(
    '/rest/v1/rpc/manufacturing_command',
    procedure_body(workspace_id, action, payload),
    {
      user_id,
      before: 'Your account changed. Reopen production.',
      after: 'Your account changed. Reopen production to recover the saved request.',
    },
    'The production save could not be confirmed. Keep this request and retry.',
  );
  if (Array.isArray(answer.records)) await merge_cloud_rows(answer.records as ModuleRecord[]);
  if (action === 'complete' || action === 'cancel_request') request_cloud_refresh();
  return answer;
}

/**
 * Puts hosted rows into the browser record store: the given rows first, then every stored row
 * whose id is not among them; then asks for a refresh.
 */
export async function merge_cloud_rows(rows: ModuleRecord[]): Promise<void> {
  const fresh = new Map<string, ModuleRecord>();
  for (const row of rows) if (!fresh.has(row.id)) fresh.set(row.id, row);
  await mutate_record_store<ModuleRecord>((stored) => [...fresh.values(), ...stored.filter((r) => !fresh.has(r.id))]);
  request_cloud_refresh();
}

const LOOKUP_MODULES = { products: 'inventory', customers: 'contacts' } as const;

/**
 * Every hosted record of the products (`inventory`) or customers (`contacts`) of a business,
 * read 500 at a time in id order, for an import to check against.
 */
export async function list_cloud_module_records(
  workspace_id: string,
  kind: keyof typeof LOOKUP_MODULES,
  user_id: string,
): Promise<ModuleRecord[]> {
  const module_id = LOOKUP_MODULES[kind];
  const signed_in = async () => {
    if (!is_cloud_enabled()) return null;
    const session = await current_session().catch(() => null);
    return session && session.user.id === user_id ? session : null;
  };
  const rows: ModuleRecord[] = [];
  const ids = new Set<string>();
  for (let page = 0; page < LOOKUP_PAGES; page += 1) {
    const session = await signed_in();
    if (!session) throw new Error(LOOKUP_ACCOUNT_MESSAGE);
    const query = new URLSearchParams([
      ['workspace_id', `eq.${workspace_id}`],
      ['module_id', `eq.${module_id}`],
      ['select', '*'],
      ['order', 'id.asc'],
      ['offset', String(rows.length)],
      ['limit', String(LOOKUP_PAGE)],
    ]);
    let answer;
    let range = '';
    try {
      const response = await fetch(`${hosted_backend_config().baseUrl}/rest/v1/module_records?${query.toString()}`, {
        headers: hosted_headers(session, { Prefer: 'count=exact' }),
        signal: AbortSignal.timeout(TIMEOUT_MS),
      });
      range = response.headers.get('content-range') ?? '';
      answer = response.ok ? ((await response.json()) as unknown) : null;
    } catch {
      answer = null;
    }
    const total = /\/(\d+)$/.exec(range)?.[1];
    if (!Array.isArray(answer) || total === undefined) throw new Error(LOOKUP_FAILED_MESSAGE);
    for (const row of answer as ModuleRecord[]) {
      if (!is_object(row) || row.workspace_id !== workspace_id || row.module_id !== module_id) {
        throw new Error(LOOKUP_FAILED_MESSAGE);
      }
      if (ids.has(row.id)) throw new Error(LOOKUP_DUPLICATE_MESSAGE);
      ids.add(row.id);
      rows.push(row);
    }
    if (rows.length >= Number(total) || answer.length === 0) {
      if (rows.length >= Number(total)) return rows;
      break;
    }
  }
  throw new Error(LOOKUP_UNFINISHED_MESSAGE);
}
