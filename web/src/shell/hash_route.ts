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

export interface AddressRoute {
  /** Writes the shell's route into the address; an address changed and not yet followed is followed instead. */
  write(page: string, workspace_id: string): void;
  /** Follows the address's changes until the returned function is called. */
  listen(): () => void;
}

/**
 * Keeps the shell's route and the address's hash in step. The shell writes its route with
 * `write`; what anything else does to the hash (the user, Back and Forward, links, other parts of
 * the page) reaches `follow`. It keeps the hash it last wrote or followed, starting from
 * `known_hash` (the hash the shell's first route was read from), so that:
 * - each change is followed as the address stands when it is heard: an event heard late (of a
 *   change made over since) never brings an older address back, and the events of the shell's
 *   own writes, or of a change already followed, change nothing;
 * - a change made before the shell listened, or not yet heard when the shell writes its route,
 *   is followed instead of being written over.
 */
export function create_address_route(
  follow: (route: HashRoute) => void,
  known_hash: string = window.location.hash,
  win: Window = window,
): AddressRoute {
  let known = known_hash;
  const write_route = create_route_writer(win);
  // Follows the address if it changed since it was last written or followed.
  const follow_change = (): boolean => {
    const { hash, search } = win.location;
    if (hash === known) return false;
    known = hash;
    follow(read_hash_route(hash, search));
    return true;
  };
  return {
    write(page, workspace_id) {
      if (follow_change()) return;
      write_route(page, workspace_id);
      known = win.location.hash;
    },
    listen() {
      const changed = () => {
        follow_change();
      };
      win.addEventListener('hashchange', changed);
      follow_change();
      return () => win.removeEventListener('hashchange', changed);
    },
  };
}
