// The checks of one mapped row. Quantities and prices are checked as decimal text and never
// go through a floating-point number, so 1000000.001 is refused and 0.1 stays 0.1.
import { import_field_specs, type ImportKind } from './field_specs';

export type RowData = Record<string, string>;

export const FIELD_TOO_LONG_MESSAGE = 'A field is longer than 1,000 characters.';
export const UNIT_MESSAGE = 'Choose each, quart, liter, gallon, meter, or kg for the stock unit.';
export const WHOLE_QUANTITY_MESSAGE = 'Whole items need a whole opening quantity.';

const NUMBER_FIELDS = ['price', 'on_hand', 'cost', 'reorder_point'] as const;
const UNITS = new Set(['each', 'quart', 'liter', 'gallon', 'meter', 'kg']);
const DECIMAL_TEXT = /^(\d+)(?:\.(\d{1,3}))?$/;

/** Digits with an optional point and one to three decimals, at most 1,000,000. */
export function is_import_quantity(text: string): boolean {
  const match = DECIMAL_TEXT.exec(text);
  if (!match) return false;
  const whole = match[1].replace(/^0+(?=\d)/, '');
  const fraction = match[2] ?? '';
  if (whole.length < 7) return true;
  return whole === '1000000' && /^0*$/.test(fraction);
}

const is_whole = (text: string) => /^\d+(?:\.0{1,3})?$/.test(text);

/** The row's errors; empty optional product fields get their defaults in `data`. */
export function check_import_row(data: RowData, kind: ImportKind): string[] {
  const errors: string[] = [];
  for (const spec of import_field_specs(kind)) {
    if (spec.required && (data[spec.key] ?? '').trim() === '') errors.push(`Fill in ${spec.label}.`);
  }
  if (Object.values(data).some((value) => value.length > 1000)) errors.push(FIELD_TOO_LONG_MESSAGE);
  if (kind !== 'products') return errors;

  for (const key of NUMBER_FIELDS) {
    const value = data[key] ?? '';
    if (value !== '' && !is_import_quantity(value)) {
      errors.push(
        `${key} must be a nonnegative number up to 1,000,000 with up to three decimal places (no currency symbols).`,
      );
    }
  }
  if ((data.unit ?? '') === '') data.unit = 'each';
  if ((data.cost ?? '') === '') data.cost = '0';
  if ((data.reorder_point ?? '') === '') data.reorder_point = '0';
  if (!UNITS.has(data.unit)) errors.push(UNIT_MESSAGE);
  const on_hand = data.on_hand ?? '';
  if (data.unit === 'each' && is_import_quantity(on_hand) && !is_whole(on_hand)) errors.push(WHOLE_QUANTITY_MESSAGE);
  return errors;
}
