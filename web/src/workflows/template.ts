// Text templates of "create_record" rules: each {{ name }} becomes that field of the
// saved record (the empty text when the record lacks it).
import type { RecordData } from '../data/types';
import { record_text } from '../data/catalogue';

const PLACEHOLDER = /\{\{\s*([^{}]*?)\s*\}\}/g;

export function fill_template(template: string, data: RecordData): string {
  // A replacer function, so that "$&" and the like in a value stay plain text.
  return template.replace(PLACEHOLDER, (_match, name: string) => record_text(data, name));
}
