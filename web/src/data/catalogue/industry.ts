// What an industry text makes of a business: its pack, its family and vocabulary, and
// whether it keeps inventory. Catalogue types are matched by their exact label; any
// other text is placed by the words it contains.
import { catalogue_entry } from './business_types';
import { industry_profile } from './families';
import type { InventoryWording } from './core_modules';
import type { IndustryFamily, IndustryPack, IndustryTerminology } from './types';
import { FAMILY_WORDS, INVENTORY_WORDING, INVENTORY_WORDS, contains_any } from './word_lists';

function as_text(industry: unknown): string {
  return typeof industry === 'string' ? industry : '';
}

function lowered(industry: unknown): string {
  return as_text(industry).trim().toLowerCase();
}

/** The pack of the catalogue type whose label equals the text exactly; "General Business" for any other text. */
export function industry_pack(industry: string): IndustryPack {
  return catalogue_entry(as_text(industry))?.pack ?? 'General Business';
}

/** The family of a catalogue type by its group; any other text by the words it contains. */
export function industry_family(industry: string): IndustryFamily {
  const entry = catalogue_entry(as_text(industry));
  if (entry) return entry.family;
  const text = lowered(industry);
  return FAMILY_WORDS.find(([, words]) => contains_any(text, words))?.[0] ?? 'general';
}

/** The vocabulary of the trimmed text's family, with `industry` the trimmed text ("General Business" when blank). */
export function industry_terminology(industry: string): IndustryTerminology {
  const trimmed = as_text(industry).trim() || 'General Business';
  return { ...industry_profile(industry_family(trimmed)), industry: trimmed };
}

/** Whether the inventory modules belong to a business of this industry. */
export function uses_inventory_modules(industry: string): boolean {
  return contains_any(lowered(industry), INVENTORY_WORDS);
}

/** The label and description of the inventory module for this industry. */
export function inventory_wording(industry: string): InventoryWording {
  const text = lowered(industry);
  const rule = INVENTORY_WORDING.find(({ words }) => words.length === 0 || contains_any(text, words))!;
  return { label: rule.label, description: rule.description };
}
