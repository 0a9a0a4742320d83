// One record of a module, named in the singular from the module's (plural) label:
// "Quotes / Estimates" -> "Quote / Estimate", "Service Jobs" -> "Service Job", "Tasks" -> "Task".

// Words whose plural is not made by adding "s", or that have none.
const KEPT = new Set([
  'inventory',
  'fleet',
  'fulfillment',
  'service',
  'equipment',
  'news',
  'sales',
  'status',
  'series',
]);

function singular_word(word: string): string {
  const lower = word.toLowerCase();
  if (KEPT.has(lower) || lower.length < 3) return word;
  if (/[^aeiou]ies$/.test(lower)) return `${word.slice(0, -3)}${word.endsWith('IES') ? 'Y' : 'y'}`;
  if (/(ss|sh|ch|x|z)es$/.test(lower)) return word.slice(0, -2);
  if (lower.endsWith('s') && !lower.endsWith('ss') && !lower.endsWith('us')) return word.slice(0, -1);
  return word;
}

/** The label of one record: the last word of each part of the label ("A / B", "A & B") in the singular. */
export function singular_label(label: string): string {
  return label
    .split(/(\s*[/&]\s*)/)
    .map((part, index) => {
      if (index % 2 === 1) return part;
      const words = part.split(' ');
      words[words.length - 1] = singular_word(words[words.length - 1]);
      return words.join(' ');
    })
    .join('');
}
