// The page the help panel speaks of (the hash's `page`, else the public pages) and how its
// article's button opens a topic's page: by the same hash parameter, which the shell follows.
import { hash_params } from '../public_route';
import { LANDING_PAGE } from './help_topics';

export function current_help_page(hash: string = window.location.hash): string {
  return hash_params(hash).get('page') || LANDING_PAGE;
}

/** The hash with its `page` parameter set to `page`, every other parameter kept. */
export function hash_with_page(hash: string, page: string): string {
  const params = hash_params(hash);
  params.set('page', page);
  return `#${params.toString()}`;
}

export const HELP_DISMISSED_KEY = 'ostrabel.help-dismissed';

export function help_launcher_dismissed(): boolean {
  try {
    return window.sessionStorage.getItem(HELP_DISMISSED_KEY) === 'true';
  } catch {
    return false;
  }
}

export function dismiss_help_launcher(): void {
  try {
    window.sessionStorage.setItem(HELP_DISMISSED_KEY, 'true');
  } catch {
    // Without session storage the launcher stays hidden for this page only.
  }
}
