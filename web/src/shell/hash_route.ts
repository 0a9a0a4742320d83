// The page and the business mirrored in the address's hash, as a query string:
// `#page=invoices&workspace=ws_…`.

import { CONNECTION_RETURN_VIEW, query_params } from './public_route';

export const DEFAULT_PAGE = 'dashboard';

export interface HashRoute {
  page: string;
  workspace_id: string;
}

/**
 * The route of the address; without a page in the hash, the return from connecting an app
 * (`?view=businesses`) opens the businesses page.
 */
export function read_hash_route(
  hash: string = window.location.hash,
  search: string = window.location.search,
): HashRoute {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const fallback = query_params(search).get('view') === CONNECTION_RETURN_VIEW ? 'businesses' : DEFAULT_PAGE;
  return { page: params.get('page') || fallback, workspace_id: params.get('workspace') ?? '' };
}

export function hash_for_route(page: string, workspace_id: string): string {
  const params = new URLSearchParams();
  params.set('page', page);
  if (workspace_id !== '') params.set('workspace', workspace_id);
  return `#${params.toString()}`;
}

/**
 * Writes routes into the address: the first write replaces the current history entry (so
 * Back never returns to an address without a route), later writes add entries. A route
 * equal to the current hash writes nothing.
 */
export function create_route_writer(win: Window = window) {
  let written = false;
  return (page: string, workspace_id: string): void => {
    const hash = hash_for_route(page, workspace_id);
    if (hash === win.location.hash) {
      written = true;
      return;
    }
    if (!written) {
      written = true;
      const { pathname, search } = win.location;
      win.history.replaceState(win.history.state, '', `${pathname}${search}${hash}`);
      return;
    }
    win.location.hash = hash;
  };
}

/**
 * Follows the address's route: `follow` gets the route of each change of the hash, as the change
 * made it (a route written into the address after the change, but before the page heard of it,
 * does not hide it). A hash changed since `seen_hash` was read, before this listens, is followed
 * at once: no event of it will come. Answers the function that stops listening.
 */
export function follow_hash_routes(
  seen_hash: string,
  follow: (route: HashRoute) => void,
  win: Window = window,
): () => void {
  const changed = (event: HashChangeEvent) => {
    // An event the page dispatched itself names no address: the address as it stands then.
    const address = event.newURL ? new URL(event.newURL) : win.location;
    follow(read_hash_route(address.hash, address.search));
  };
  win.addEventListener('hashchange', changed);
  if (win.location.hash !== seen_hash) follow(read_hash_route(win.location.hash, win.location.search));
  return () => win.removeEventListener('hashchange', changed);
}
