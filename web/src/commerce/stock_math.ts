// Pure helpers of the inventory engine: reading record data and stock figures,
// rounding, and the labels of stock documents.
import { parse_record_data, record_text } from '../data/catalogue/record_data';
import type { ModuleRecord } from '../data/types';
import {
  add_exact,
  exact_decimal,
  round_exact_to_units,
  scaled_number,
  scaled_text,
  to_scaled,
} from '../money/decimal';

function rounded_units(value: number, places: number): bigint {
  return round_exact_to_units(exact_decimal(value), places);
}

/** Decimals kept for stock quantities and for money. */
export const QUANTITY_PLACES = 3;
export const MONEY_PLACES = 2;

/**
 * A stock figure from text: every character other than digits, "." and "-" is
 * dropped ("1,250" reads as 1250) and the rest read as a number; 0 when that is
 * not a finite number (so an empty text is 0).
 */
export function parse_stock_number(value: unknown): number {
  const text = typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
  const cleaned = text.replace(/[^0-9.-]/g, '');
  if (cleaned === '') return 0;
  const parsed = Number(cleaned);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** A number rounded to 3 decimals (halves toward positive infinity), exactly. */
export function round_quantity(value: number): number {
  // Whole quantities, the usual case, are their own rounding.
  if (Number.isSafeInteger(value)) return value + 0;
  return scaled_number(rounded_units(value, QUANTITY_PLACES), QUANTITY_PLACES);
}

/** A number rounded to 2 decimals (halves toward positive infinity), exactly. */
export function round_money(value: number): number {
  return scaled_number(rounded_units(value, MONEY_PLACES), MONEY_PLACES);
}

/** A quantity in thousandths of a unit (rounded). */
export function to_thousandths(value: number): number {
  return to_scaled(value, QUANTITY_PLACES);
}

/** The shortest decimal text of a count of thousandths: 2, 2.5, 0.125. */
export function thousandths_text(units: number | bigint): string {
  return scaled_text(units, QUANTITY_PLACES);
}

/** The shortest decimal text of a quantity rounded to 3 decimals. */
export function quantity_text(value: number): string {
  return scaled_text(rounded_units(value, QUANTITY_PLACES), QUANTITY_PLACES);
}

/** The shortest decimal text of an amount rounded to 2 decimals (18.5, not 18.50). */
export function money_text(value: number): string {
  return scaled_text(rounded_units(value, MONEY_PLACES), MONEY_PLACES);
}

/** max(0, on hand - reserved) of an item, computed exactly. */
export function available_quantity(item: Record<string, unknown>): number {
  const onHandNumber = parse_stock_number(item.on_hand);
  const reservedNumber = parse_stock_number(item.reserved);
  // Whole counts subtract exactly as they are.
  if (Number.isSafeInteger(onHandNumber) && Number.isSafeInteger(reservedNumber)) {
    return Math.max(0, onHandNumber - reservedNumber);
  }
  const onHand = exact_decimal(onHandNumber);
  const reserved = exact_decimal(reservedNumber);
  const difference = add_exact(onHand, { digits: -reserved.digits, scale: reserved.scale });
  if (difference.digits <= 0n) return 0;
  return Number(scaled_text(difference.digits, difference.scale));
}

export type StockStatus = 'Out of stock' | 'Low stock' | 'Healthy';

export function stock_status(item: Record<string, unknown>): StockStatus {
  return status_of_available(available_quantity(item), parse_stock_number(item.reorder_point));
}

/** The status of an item with this available quantity and reorder point. */
export function status_of_available(available: number, reorderPoint: number): StockStatus {
  if (available <= 0) return 'Out of stock';
  if (available <= Math.max(0, reorderPoint)) return 'Low stock';
  return 'Healthy';
}

/** A work order's `number`, else "Work order " and the first eight characters of its id. */
export function work_order_label(
  record: Pick<ModuleRecord, 'id' | 'data_json'>,
  data: Record<string, unknown> = parse_record_data(record.data_json),
): string {
  const number = record_text(data, 'number').trim();
  return number || `Work order ${record.id.slice(0, 8)}`;
}
