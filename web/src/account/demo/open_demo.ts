// Opening the demo business for a visitor: it is built (or found again) and becomes the business
// of the address, so that the application opens on it; and removing it once the visitor signs in.
import { delete_workspace } from '../../data/store';
import type { Workspace } from '../../data/types';
import { hash_for_route, read_hash_route } from '../../shell/hash_route';
import { ensure_demo_workspace, find_demo_workspaces } from './demo_business';

export async function open_demo_business(): Promise<Workspace> {
  const { business } = await ensure_demo_workspace();
  const { pathname, search } = window.location;
  const hash = hash_for_route(read_hash_route().page, business.id);
  window.history.replaceState(window.history.state, '', `${pathname}${search}${hash}`);
  return business;
}

/** Removes every demo business, and the address's pointer to one. */
export async function remove_demo_businesses(): Promise<void> {
  const demos = await find_demo_workspaces();
  for (const demo of demos) await delete_workspace(demo.id);
  const route = read_hash_route();
  if (demos.some((demo) => demo.id === route.workspace_id)) {
    const { pathname, search } = window.location;
    window.history.replaceState(window.history.state, '', `${pathname}${search}${hash_for_route(route.page, '')}`);
  }
}
