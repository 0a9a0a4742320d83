import { useId, useState, type FormEvent } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { RecordData } from '../../data/types';
import { Modal } from '../../ui/Modal';
import { failure_message } from '../../ui/failure_message';
import { RecordFieldInput } from './RecordFieldInput';

const SAVE_FAILED = 'The record could not be saved. Your draft is still here.';

export interface RecordFormDialogProps {
  module: ModuleDefinition;
  isEditing: boolean;
  initialValues: RecordData;
  onClose: () => void;
  /** Resolves when saved; rejects with the sentence to show. */
  onSave: (values: RecordData) => Promise<void>;
}

function tutorial_id_of_label(module_id: string, key: string): string | undefined {
  if (key === 'status') return `status-${module_id}`;
  if (key === 'assigned_to') return `assign-${module_id}`;
  return undefined;
}

/** The form of one record: one field per module column, in column order. */
export function RecordFormDialog({ module, isEditing, initialValues, onClose, onSave }: RecordFormDialogProps) {
  const [values, set_values] = useState<RecordData>(() => {
    const start: RecordData = { ...initialValues };
    for (const column of module.columns) if (start[column.key] === undefined) start[column.key] = '';
    return start;
  });
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState('');
  const field_prefix = useId();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    set_error('');
    set_saving(true);
    try {
      await onSave(values);
    } catch (failure) {
      set_error(failure_message(failure, SAVE_FAILED));
    } finally {
      set_saving(false);
    }
  };

  return (
    <Modal
      title={`${isEditing ? 'Edit' : 'New'} ${module.label}`}
      subtitle="Every field maps directly to this page's columns."
      // A stray Escape or click beside the card never drops a save in flight; Cancel still closes.
      locked={saving}
      onClose={onClose}
    >
      <form className="record-form" onSubmit={(event) => void submit(event)}>
        {error ? (
          <p className="alert" role="alert">
            {error}
          </p>
        ) : null}
        <div className="record-form-fields">
          {module.columns.map((column, index) => {
            const id = `${field_prefix}-${column.key}`;
            return (
              <div className="field" key={column.key}>
                <label htmlFor={id} data-tutorial-id={tutorial_id_of_label(module.id, column.key)}>
                  {column.label}
                </label>
                <RecordFieldInput
                  id={id}
                  moduleId={module.id}
                  columnKey={column.key}
                  value={values[column.key] ?? ''}
                  autoFocus={index === 0}
                  onChange={(value) => set_values((current) => ({ ...current, [column.key]: value }))}
                />
              </div>
            );
          })}
        </div>
        <div className="button-row form-actions">
          <button type="button" className="button-ghost" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button-primary" disabled={saving} data-tutorial-id={`save-${module.id}`}>
            {saving ? 'Saving…' : 'Save record'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
