// Which addresses show a public web page instead of the private application.

const APPLICATION_HASH_KEYS = ['access_token', 'refresh_token', 'error', 'error_code', 'page', 'workspace'];

/** Query parameters of a query text, with or without its leading "?". */
export function query_params(query: string): URLSearchParams {
  return new URLSearchParams(query.startsWith('?') ? query.slice(1) : query);
}

/** Parameters of a hash text, read as a query string once its leading "#" is dropped. */
export function hash_params(hash: string): URLSearchParams {
  return new URLSearchParams(hash.startsWith('#') ? hash.slice(1) : hash);
}

/** True when the hash holds a sign-in return or an application route, or the query a sign-in code. */
export function address_opens_application(query: string, hash: string): boolean {
  const fragment = hash_params(hash);
  return APPLICATION_HASH_KEYS.some((key) => fragment.has(key)) || query_params(query).has('code');
}

/** The `view` of the return from a provider's sign-in: the business's connections page. */
export const CONNECTION_RETURN_VIEW = 'businesses';

/**
 * True when the root shows a public web page (landing or support) for this address.
 * The desktop never shows them; sign-in returns, application routes and the `view`
 * values "signin", "app" and "businesses" (back from connecting an app) open the private
 * application.
 */
export function is_public_site_route(query: string, hash: string, desktop: boolean): boolean {
  if (desktop) return false;
  if (address_opens_application(query, hash)) return false;
  const view = query_params(query).get('view');
  return view !== 'signin' && view !== 'app' && view !== CONNECTION_RETURN_VIEW;
}
