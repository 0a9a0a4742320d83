import { useId } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { RecordData } from '../../data/types';
import { RecordDialog, use_record_draft } from '../../ui';
import { RecordFieldInput } from './RecordFieldInput';
import { singular_label } from './module_nouns';

export const SAVE_FAILED = 'The record could not be saved. Your draft is still here.';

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
  const record = use_record_draft<RecordData>(() => {
    const start: RecordData = { ...initialValues };
    for (const column of module.columns) if (start[column.key] === undefined) start[column.key] = '';
    return start;
  }, SAVE_FAILED);
  const values = record.draft;
  const field_prefix = useId();

  return (
    <RecordDialog
      title={`${isEditing ? 'Edit' : 'New'} ${singular_label(module.label)}`}
      subtitle="Fill in what you know now; every field can be changed later."
      layout="stacked"
      draft={record}
      onSubmit={() => void record.save(() => onSave(values))}
      onClose={onClose}
      submitLabel="Save record"
      busyLabel="Saving…"
      submitTutorialId={`save-${module.id}`}
      // A stray Escape or click beside the card never drops a save in flight; Cancel still closes.
      cancelWhileSaving
    >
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
                onChange={record.field(column.key)}
              />
            </div>
          );
        })}
      </div>
    </RecordDialog>
  );
}
