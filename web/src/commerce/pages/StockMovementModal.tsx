import { useState, type FormEvent } from 'react';
import { record_text } from '../../data/catalogue/record_data';
import { DialogActions, Field, Modal, failure_message } from '../../ui';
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
import './stock_pages.css';

export interface StockMovementModalProps {
  workspaceId: string;
  row: InventoryRow;
  onPosted: () => void;
  onClose: () => void;
}

/** The dialog that posts one stock movement of an item; every retry uses the same source id. */
export function StockMovementModal({ workspaceId, row, onPosted, onClose }: StockMovementModalProps) {
  const [sourceId] = useState(new_manual_source_id);
  const [form, set_form] = useState<StockMovementForm>(NEW_MOVEMENT_FORM);
  const [posting, set_posting] = useState(false);
  const [error, set_error] = useState('');
  const set = (key: keyof StockMovementForm) => (value: string) =>
    set_form((current) => ({ ...current, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (posting || !can_post_movement(form)) return;
    set_posting(true);
    set_error('');
    try {
      await post_stock_movement(workspaceId, row.record.id, sourceId, form);
      onPosted();
    } catch (failure) {
      set_error(failure_message(failure, STOCK_ADJUSTMENT_FAILED));
      set_posting(false);
    }
  };

  return (
    <Modal
      eyebrow="STOCK MOVEMENT"
      title={record_text(row.data, 'item') || 'Inventory item'}
      onClose={onClose}
      locked={posting}
    >
      <p className="muted">{`On hand: ${row.onHand} · Reserved: ${row.reserved} · Available: ${row.available}`}</p>
      <form className="stock-form" onSubmit={(event) => void submit(event)}>
        <Field label="Movement type">
          {(id) => (
            <select id={id} value={form.type} onChange={(event) => set('type')(event.target.value)}>
              {MOVEMENT_DIALOG_TYPES.map((type) => (
                <option key={type} value={type}>
                  {type}
                </option>
              ))}
            </select>
          )}
        </Field>
        <Field label="Quantity">
          {(id) => (
            <input
              id={id}
              type="number"
              min="0.001"
              step="0.001"
              value={form.quantity}
              onChange={(event) => set('quantity')(event.target.value)}
            />
          )}
        </Field>
        <Field label="Reference" className="field-wide">
          {(id) => (
            <input
              id={id}
              value={form.reference}
              placeholder="Job #, invoice #, PO #..."
              onChange={(event) => set('reference')(event.target.value)}
            />
          )}
        </Field>
        <Field label="Notes" className="field-wide">
          {(id) => <textarea id={id} value={form.notes} onChange={(event) => set('notes')(event.target.value)} />}
        </Field>
        {error ? (
          <p className="alert field-wide" role="alert">
            {error}
          </p>
        ) : null}
        <DialogActions
          className="form-actions field-wide"
          submitLabel="Post stock movement"
          busyLabel="Updating…"
          busy={posting}
          submitDisabled={!can_post_movement(form)}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
