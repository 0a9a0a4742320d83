// Which of the sidebar's groups are open: a group opens by itself when it holds the current
// page (and Customers and Shop always do), until the user toggles it.
import type { NavGroup } from './navigation_groups';

/** The user's own choices, open or collapsed, by group id. */
export type GroupToggles = Readonly<Record<string, boolean>>;

const ALWAYS_OPEN_GROUPS: ReadonlySet<string> = new Set(['customers', 'shop']);

function holds_page(group: NavGroup, page: string): boolean {
  return group.modules.some((module) => module.id === page);
}

export function sidebar_group_open(group: NavGroup, page: string, toggles: GroupToggles): boolean {
  return toggles[group.id] ?? (holds_page(group, page) || ALWAYS_OPEN_GROUPS.has(group.id));
}

/**
 * The choices that still hold once `page` becomes the current page: a group the user collapsed
 * opens again when it holds the new page, so the current page is never hidden in the sidebar.
 */
export function toggles_after_navigation(
  toggles: GroupToggles,
  groups: readonly NavGroup[],
  page: string,
): GroupToggles {
  const reopened = groups.filter((group) => toggles[group.id] === false && holds_page(group, page));
  if (reopened.length === 0) return toggles;
  const next = { ...toggles };
  for (const group of reopened) delete next[group.id];
  return next;
}
