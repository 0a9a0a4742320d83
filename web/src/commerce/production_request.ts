// Completing a production order in shared mode: the quantities typed, the reviewed request and
// its checks, the saved request read back, and whether the hosted answer confirms it.
import { quantity_thousandths } from './receiving_request';
import { new_request_id } from './saved_request';

export const REVIEW_REQUEST = 'Review the production order, actual materials and output.';
export const SAVED_PRODUCTION_UNREADABLE =
  'The saved production request needs support review. It has been kept safely.';
export const PRODUCTION_NOT_VERIFIED = 'The completion response could not be verified. Keep the saved request.';

const MAX_THOUSANDTHS = 1_000_000 * 1000;

export interface ProductionRequest {
  id: string;
  order_id: string;
  expected_order_updated_at: string;
  reviewed: true;
  inputs: { inventory_id: string; quantity: number; expected_unit: string }[];
  output: { inventory_id: string; good_quantity: number; scrap_quantity: number; expected_unit: string };
  notes: string;
}

/** The browser key of the saved completion of a user in a business. */
export function production_key(user_id: string, workspace_id: string): string {
  return `ostrabel.manufacturing.${user_id}.${workspace_id}.v1`;
}

/** A typed quantity: up to three decimals, at most 1,000,000, above 0 (or 0 when allowed). */
export function parse_production_quantity(text: string, zero_allowed: boolean): number {
  if (text.trim() === '') throw new Error('Enter quantities with up to three decimal places.');
  const thousandths = quantity_thousandths(text);
  if (thousandths === null) throw new Error('Enter quantities with up to three decimal places.');
  if (thousandths > MAX_THOUSANDTHS || (thousandths === 0 && !zero_allowed)) {
    throw new Error('Enter a valid actual quantity.');
  }
  return thousandths / 1000;
}

/** A unit as the request carries it: 1 to 80 characters, trimmed and lower-case. */
const unit_valid = (unit: unknown) =>
  typeof unit === 'string' && unit.length >= 1 && unit.length <= 80 && unit === unit.trim().toLowerCase();

const thousandths_of = (value: unknown, zero_allowed: boolean): number => {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error('Enter a valid actual quantity.');
  return Math.round(parse_production_quantity(String(value), zero_allowed) * 1000);
};

/** The request as the server will check it, in the same order; answers it unchanged. */
export function validate_production_request(value: unknown): ProductionRequest {
  const request = value as Partial<ProductionRequest> | null;
  const inputs = request?.inputs;
  const output = request?.output;
  if (
    !request ||
    typeof request !== 'object' ||
    !request.id ||
    typeof request.id !== 'string' ||
    !request.order_id ||
    !request.expected_order_updated_at ||
    request.reviewed !== true ||
    !Array.isArray(inputs) ||
    inputs.length < 1 ||
    inputs.length > 100 ||
    !output ||
    typeof output !== 'object' ||
    !output.inventory_id ||
    typeof request.notes !== 'string' ||
    request.notes.length > 4000
  ) {
    throw new Error(REVIEW_REQUEST);
  }
  const seen = new Set<string>();
  for (const input of inputs) {
    thousandths_of(input.quantity, false);
    if (!unit_valid(input.expected_unit)) throw new Error('Review each material unit before completing production.');
    if (!input.inventory_id || seen.has(input.inventory_id) || input.inventory_id === output.inventory_id) {
      throw new Error('Use unique materials, separate from the finished product.');
    }
    seen.add(input.inventory_id);
  }
  if (!unit_valid(output.expected_unit)) {
    throw new Error('Review the finished product unit before completing production.');
  }
  const good = thousandths_of(output.good_quantity, true);
  const scrap = thousandths_of(output.scrap_quantity, true);
  if (good + scrap === 0 || good + scrap > MAX_THOUSANDTHS)
    throw new Error('Record at least one good or scrap output.');
  return request as ProductionRequest;
}

/** An inventory item as the review needs it. */
export interface ProductionItem {
  id: string;
  item: string;
  sku: string;
  /** The unit as stored; trimmed and lower-cased here, "each" when empty. */
  unit: string;
}

export interface ProductionEntries {
  order: { id: string; updated_at: string } | null;
  confirmed: boolean;
  materials: { inventory_id: string; quantity: string }[];
  output: { inventory_id: string; good: string; scrap: string };
  notes: string;
}

const item_unit = (item: ProductionItem) => item.unit.trim().toLowerCase() || 'each';

/** The reviewed request of the form: the items looked up, the quantities parsed and checked. */
export function review_production(entries: ProductionEntries, inventory: ProductionItem[]): ProductionRequest {
  if (!entries.order || !entries.confirmed) {
    throw new Error('Choose the order and confirm that these are the actual quantities.');
  }
  const by_id = new Map(inventory.map((item) => [item.id, item]));
  const find = (id: string) => {
    const item = by_id.get(id);
    if (!item) throw new Error('Choose products already saved in this business inventory.');
    return item;
  };
  const materials = entries.materials.map((m) => ({ item: find(m.inventory_id), text: m.quantity }));
  const product = find(entries.output.inventory_id);
  const request = validate_production_request({
    id: new_request_id(),
    order_id: entries.order.id,
    expected_order_updated_at: entries.order.updated_at,
    reviewed: true,
    inputs: materials.map(({ item, text }) => ({
      inventory_id: item.id,
      quantity: parse_production_quantity(text, false),
      expected_unit: item_unit(item),
    })),
    output: {
      inventory_id: product.id,
      good_quantity: parse_production_quantity(entries.output.good || '0', true),
      scrap_quantity: parse_production_quantity(entries.output.scrap || '0', true),
      expected_unit: item_unit(product),
    },
    notes: entries.notes,
  });
  const whole = (quantity: number, unit: string) => unit !== 'each' || Number.isInteger(quantity);
  const all_whole =
    request.inputs.every((input) => whole(input.quantity, input.expected_unit)) &&
    whole(request.output.good_quantity, request.output.expected_unit) &&
    whole(request.output.scrap_quantity, request.output.expected_unit);
  if (!all_whole) throw new Error('Whole items require whole quantities.');
  return request;
}

/** Whether an answer settles the saved completion: this request, this business. */
export function production_confirmed(answer: unknown, request: ProductionRequest, workspace_id: string): boolean {
  const completion = (answer as { completion?: { id?: unknown; workspace_id?: unknown } } | null)?.completion;
  return completion?.id === request.id && completion.workspace_id === workspace_id;
}

/** The status line after a confirmed answer. */
export function production_outcome_message(answer: unknown): string {
  return (answer as { completion?: { status?: unknown } }).completion?.status === 'posted'
    ? 'Production completed. Actual materials were consumed once; only good output was added to inventory.'
    : 'The pending request was cancelled before it posted. Review corrected quantities and submit a new request.';
}

/** The saved completion read back; anything that would not pass the checks needs support. */
export function parse_saved_production(text: string): ProductionRequest {
  try {
    return validate_production_request(JSON.parse(text));
  } catch {
    throw new Error(SAVED_PRODUCTION_UNREADABLE);
  }
}
