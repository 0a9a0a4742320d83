import { useState } from 'react';
import { record_text } from '../../data/catalogue/record_data';
import { InputField, RecordDialog, SelectField, TextAreaField, use_record_draft } from '../../ui';
import type { InventoryRow } from './inventory_rows';
import {
  MOVEMENT_DIALOG_TYPES,
  NEW_MOVEMENT_FORM,
  STOCK_ADJUSTMENT_FAILED,
  can_post_movement,
  new_manual_source_id,
  post_stock_movement,
  type StockMovementForm,
} from './stock_movement_post';

export interface StockMovementModalProps {
  workspaceId: string;
  row: InventoryRow;
  onPosted: () => void;
  onClose: () => void;
}

/** The dialog that posts one stock movement of an item; every retry uses the same source id. */
export function StockMovementModal({ workspaceId, row, onPosted, onClose }: StockMovementModalProps) {
  const [sourceId] = useState(new_manual_source_id);
  const movement = use_record_draft<StockMovementForm>(NEW_MOVEMENT_FORM, STOCK_ADJUSTMENT_FAILED);
  const form = movement.draft;
  const set = movement.field;

  const submit = async () => {
    if (!can_post_movement(form)) return;
    if (await movement.save(() => post_stock_movement(workspaceId, row.record.id, sourceId, form))) onPosted();
  };

  return (
    <RecordDialog
      eyebrow="STOCK MOVEMENT"
      title={record_text(row.data, 'item') || 'Inventory item'}
      lead={
        <p className="muted">{`On hand: ${row.onHand} · Reserved: ${row.reserved} · Available: ${row.available}`}</p>
      }
      layout="grid"
      draft={movement}
      onSubmit={() => void submit()}
      onClose={onClose}
      submitLabel="Post stock movement"
      busyLabel="Updating…"
      submitDisabled={!can_post_movement(form)}
    >
      <SelectField label="Movement type" value={form.type} onChange={set('type')}>
        {MOVEMENT_DIALOG_TYPES.map((type) => (
          <option key={type} value={type}>
            {type}
          </option>
        ))}
      </SelectField>
      <InputField
        label="Quantity"
        type="number"
        min="0.001"
        step="0.001"
        value={form.quantity}
        onChange={set('quantity')}
      />
      <InputField
        label="Reference"
        className="field-wide"
        value={form.reference}
        placeholder="Job #, invoice #, PO #..."
        onChange={set('reference')}
      />
      <TextAreaField label="Notes" className="field-wide" value={form.notes} onChange={set('notes')} />
    </RecordDialog>
  );
}
