// How a stock movement of each type changes an item's on-hand and reserved figures.
// Pure: figures go in and come out as integer thousandths of a stock unit.
import { thousandths_text } from './stock_math';

export const STOCK_MOVEMENT_TYPES = [
  'Receive',
  'Return',
  'Correction +',
  'Use',
  'Sale',
  'Damage',
  'Correction -',
  'Reserve',
  'Release',
] as const;
export type StockMovementType = (typeof STOCK_MOVEMENT_TYPES)[number];

/** Types that add to on hand. */
const ADDING_TYPES: readonly string[] = ['Receive', 'Return', 'Correction +'];
/** Types that take stock out of on hand. */
const REMOVING_TYPES: readonly string[] = ['Use', 'Sale', 'Damage', 'Correction -'];
/** Types whose recorded quantity is negative. */
const NEGATIVE_TYPES: readonly string[] = [...REMOVING_TYPES, 'Release'];

/** The reference of the opening movement of a new item. */
export const OPENING_STOCK_REFERENCE = 'Opening stock';

export const NOT_ENOUGH_TO_RESERVE_MESSAGE = 'There is not enough available stock to reserve that quantity.';

export function only_on_hand_message(onHand: number): string {
  return `Only ${thousandths_text(onHand)} units are currently on hand.`;
}

export function only_reserved_message(reserved: number): string {
  return `Only ${thousandths_text(reserved)} units are currently reserved.`;
}

export function is_stock_movement_type(type: unknown): type is StockMovementType {
  return typeof type === 'string' && (STOCK_MOVEMENT_TYPES as readonly string[]).includes(type);
}

/** The recorded (signed) quantity of a movement of `quantity` units: negative for removals and releases. */
export function signed_quantity(type: string, quantity: number): number {
  return NEGATIVE_TYPES.includes(type) ? -quantity : quantity;
}

/** An item's stock in thousandths of a unit. */
export interface StockFigures {
  on_hand: number;
  reserved: number;
}

/**
 * The figures after a movement of `quantity` thousandths (above 0) of `type`, from figures
 * that are at least 0. Fails with the sentence for the user when the stock does not allow it.
 */
export function apply_movement(type: string, quantity: number, figures: StockFigures, reference = ''): StockFigures {
  const { on_hand, reserved } = figures;
  if (ADDING_TYPES.includes(type)) {
    // The opening movement of a new item that was saved with its count already in place.
    if (type === 'Correction +' && reference === OPENING_STOCK_REFERENCE && on_hand === quantity) return figures;
    return { on_hand: on_hand + quantity, reserved };
  }
  if (REMOVING_TYPES.includes(type)) {
    if (quantity > on_hand) throw new Error(only_on_hand_message(on_hand));
    const left = on_hand - quantity;
    return { on_hand: left, reserved: Math.min(reserved, left) };
  }
  if (type === 'Reserve') {
    if (reserved + quantity > on_hand) throw new Error(NOT_ENOUGH_TO_RESERVE_MESSAGE);
    return { on_hand, reserved: reserved + quantity };
  }
  if (type === 'Release') {
    if (quantity > reserved) throw new Error(only_reserved_message(reserved));
    return { on_hand, reserved: reserved - quantity };
  }
  throw new Error(`"${type}" is not a stock movement type.`);
}
