// The business web site address saved from the connections page, kept as the URL parser
// writes it (a bare host ends with "/").
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import { WEBSITE_SETTING } from '../businesses/business_dna';
import { parse_web_address } from '../businesses/website_address';

export const INVALID_SITE_MESSAGE = 'Enter a valid website, such as yourbusiness.com.';
export const WEBSITE_SAVED = 'Business website saved.';
export const WEBSITE_LOAD_FAILED = 'Could not load the saved website.';

export function normalize_business_website(text: string): string {
  const url = parse_web_address(text, INVALID_SITE_MESSAGE);
  if (!url) return '';
  if (url.username !== '' || url.password !== '') throw new Error(INVALID_SITE_MESSAGE);
  return url.toString();
}

export async function read_business_website(workspace_id: string): Promise<string> {
  try {
    return (await get_workspace_setting(workspace_id, WEBSITE_SETTING)) ?? '';
  } catch {
    throw new Error(WEBSITE_LOAD_FAILED);
  }
}

/** Saves the normalised address (an empty text clears it); answers what was stored. */
export async function save_business_website(workspace_id: string, text: string): Promise<string> {
  const address = normalize_business_website(text);
  await set_workspace_setting(workspace_id, WEBSITE_SETTING, address);
  return address;
}
