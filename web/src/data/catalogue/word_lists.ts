// Word lists that place a typed industry text. Each test looks for any of the words
// inside the trimmed, lower-cased text; the first rule that matches wins.
import type { IndustryFamily } from './types';

/** Families of industry texts that are not catalogue types, tested in this order. */
export const FAMILY_WORDS: readonly (readonly [IndustryFamily, readonly string[]])[] = [
  ['auto-service', ['auto', 'mechanic', 'collision', 'tire']],
  ['cleaning', ['clean', 'janitorial', 'maid']],
  ['construction', ['contractor', 'construction', 'roof', 'remodel']],
  ['food-service', ['restaurant', 'cafe', 'bakery', 'catering', 'food']],
  ['retail-commerce', ['retail', 'shop', 'store', 'ecommerce', 'e-commerce']],
  ['manufacturing-industrial', ['manufactur', 'machine shop', 'warehouse', 'fabrication']],
  ['professional-services', ['consult', 'agency', 'accounting', 'legal', 'bookkeep']],
  ['real-estate', ['real estate', 'property', 'realtor']],
];

/** Industries whose text holds one of these words keep parts, stock and purchasing. */
export const INVENTORY_WORDS: readonly string[] = [
  'general business',
  'home services',
  'contractor',
  'construction',
  'electric',
  'plumb',
  'hvac',
  'roof',
  'paint',
  'floor',
  'carpent',
  'mason',
  'concrete',
  'landscap',
  'lawn',
  'tree service',
  'pool',
  'pest',
  'handyman',
  'appliance',
  'garage door',
  'glass',
  'window',
  'fenc',
  'solar',
  'remodel',
  'restoration',
  'locksmith',
  'cleaning',
  'janitorial',
  'maintenance',
  'repair',
  'mechanic',
  'body shop',
  'oil shop',
  'oil change',
  'clothing',
  'automotive',
  'tire shop',
  'detailing',
  'dealership',
  'printing',
  'sign shop',
  'restaurant',
  'cafe',
  'coffee shop',
  'bakery',
  'food truck',
  'catering',
  'bar / lounge',
  'retail',
  'e-commerce',
  'apparel',
  'jewelry',
  'furniture',
  'electronics store',
  'grocery',
  'market',
  'convenience store',
  'wholesale',
  'distribution',
  'manufactur',
  'warehouse',
];

const PARTS_DESCRIPTION =
  'Your master parts and materials list with quantities, reorder points, cost, selling price, suppliers, and storage locations.';

/** Wording of the inventory module, tested in this order; the last rule has no words and always matches. */
export const INVENTORY_WORDING: readonly { words: readonly string[]; label: string; description: string }[] = [
  {
    words: ['restaurant', 'cafe', 'coffee shop', 'bakery', 'food truck', 'catering', 'bar / lounge'],
    label: 'Ingredients & Supplies',
    description:
      'Your master ingredients and supplies list with quantities, reorder points, cost, suppliers, and storage locations.',
  },
  {
    words: [
      'clothing',
      'retail',
      'e-commerce',
      'apparel',
      'jewelry',
      'furniture',
      'electronics store',
      'grocery',
      'market',
      'convenience store',
      'wholesale',
      'distribution',
    ],
    label: 'Products & Stock',
    description:
      'Your master products and stock list with quantities, reorder points, cost, selling price, suppliers, and storage locations.',
  },
  {
    words: [
      'oil shop',
      'oil change',
      'mechanic',
      'body shop',
      'automotive',
      'tire shop',
      'detailing',
      'dealership',
      'auto repair',
    ],
    label: 'Parts & Supplies',
    description: PARTS_DESCRIPTION,
  },
  { words: [], label: 'Parts & Materials', description: PARTS_DESCRIPTION },
];

/** Whether the text contains any of the words. */
export function contains_any(text: string, words: readonly string[]): boolean {
  return words.some((word) => text.includes(word));
}
