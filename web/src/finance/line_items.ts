// The line items of a quote or invoice, kept as JSON text in the record's `line_items`.

/** One item as stored: texts (older records may hold numbers, which read as their text). */
export interface LineItem {
  id?: string;
  description: string;
  quantity: string;
  rate: string;
}

function text_of(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

/** The items of a `line_items` text: a JSON list of objects; anything else reads as no items. */
export function parse_line_items(text: unknown): LineItem[] {
  if (typeof text !== 'string' || text.trim() === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const items: LineItem[] = [];
  for (const entry of parsed as unknown[]) {
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) continue;
    const item = entry as Record<string, unknown>;
    const id = text_of(item.id);
    items.push({
      ...(id ? { id } : {}),
      description: text_of(item.description),
      quantity: text_of(item.quantity),
      rate: text_of(item.rate),
    });
  }
  return items;
}

/** A quantity or rate as a number: not a number, or below 0, reads as 0. */
export function line_item_number(value: unknown): number {
  const number = typeof value === 'number' ? value : Number(text_of(value).trim());
  return Number.isFinite(number) && number > 0 ? number : 0;
}
