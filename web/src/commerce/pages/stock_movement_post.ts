// Posting a movement from the movement dialog: one source id per opening of the dialog, so a
// retry after a failure or a lost answer records the movement once.
import { adjust_stock } from '../adjust_stock';
import { STOCK_MOVEMENT_TYPES } from '../stock_movements';

export const STOCK_ADJUSTMENT_FAILED = 'Stock adjustment failed.';

/** The dialog's types, in the order it offers them. */
export const MOVEMENT_DIALOG_TYPES = [
  'Receive',
  'Use',
  'Sale',
  'Return',
  'Damage',
  'Reserve',
  'Release',
  'Correction +',
  'Correction -',
] as const satisfies readonly (typeof STOCK_MOVEMENT_TYPES)[number][];

export interface StockMovementForm {
  type: string;
  quantity: string;
  reference: string;
  notes: string;
}

export const NEW_MOVEMENT_FORM: StockMovementForm = { type: 'Receive', quantity: '1', reference: '', notes: '' };

/** The source id of one opening of the dialog. */
export function new_manual_source_id(): string {
  return `manual:${crypto.randomUUID()}`;
}

export function movement_quantity(form: StockMovementForm): number {
  const number = form.quantity.trim() === '' ? Number.NaN : Number(form.quantity);
  return Number.isFinite(number) ? number : Number.NaN;
}

export function can_post_movement(form: StockMovementForm): boolean {
  return movement_quantity(form) > 0;
}

/** Posts the dialog's movement under its source id; a repeat of a recorded one writes nothing. */
export async function post_stock_movement(
  workspaceId: string,
  inventoryRecordId: string,
  sourceId: string,
  form: StockMovementForm,
): Promise<void> {
  await adjust_stock({
    workspaceId,
    inventoryRecordId,
    type: form.type,
    quantity: movement_quantity(form),
    reference: form.reference,
    notes: form.notes,
    sourceId,
  });
}
