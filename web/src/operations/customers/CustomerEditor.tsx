import { useId } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { record_text } from '../../data/catalogue/record_data';
import type { RecordData, Workspace } from '../../data/types';
import { draft_storage_key } from '../../records/drafts';
import { use_draft_recovery } from '../../records/use_draft_recovery';
import { DraftRecoveryNotice } from '../../records/DraftRecoveryNotice';
import { RecordDialog, use_record_draft } from '../../ui';
import {
  SAVE_FAILED_MESSAGE,
  editor_input,
  editor_label,
  options_with_current,
  values_to_save,
  with_chosen_customer,
  without_chosen_customer,
} from './customer_editor';
import { job_customer_stored } from './job_customer';
import { JobCustomerPicker } from './JobCustomerPicker';

export interface CustomerEditorProps {
  workspace: Workspace;
  module: ModuleDefinition;
  /** The record edited, or null for a new one. */
  recordId: string | null;
  initialValues: RecordData;
  onClose: () => void;
  /** Resolves when saved; rejects with the sentence to show. */
  onSave: (values: RecordData) => Promise<void>;
  /** Why the editor opened again (its save's follow-up failed); shown until the next save. */
  initialError?: string;
}

// The status mark goes on the stage of a lead or deal, else on its status.
function tutorial_id(module: ModuleDefinition, key: string): string | undefined {
  const module_id = module.id;
  const status_key = module.columns.some((column) => column.key === 'stage') ? 'stage' : 'status';
  if (key === status_key) return `status-${module_id}`;
  if (key === 'assigned_to') return `assign-${module_id}`;
  return undefined;
}

/** The editor of a customer, lead, deal or job: one field per column, drafts kept on this device. */
export function CustomerEditor({
  workspace,
  module,
  recordId,
  initialValues,
  onClose,
  onSave,
  initialError = '',
}: CustomerEditorProps) {
  const record = use_record_draft<RecordData>(
    () => {
      const start: RecordData = { ...initialValues };
      for (const column of module.columns) if (start[column.key] === undefined) start[column.key] = '';
      return start;
    },
    SAVE_FAILED_MESSAGE,
    initialError,
  );
  const { draft: values, set_draft: set_values } = record;
  const prefix = useId();
  const recovery = use_draft_recovery(
    draft_storage_key(workspace.id, module.id, recordId ?? undefined),
    values,
    set_values,
    true,
    initialError !== '',
  );
  const locked = record.saving || recovery.candidate !== null;
  const label = editor_label(module.id, workspace.industry);

  const submit = async () => {
    if (locked) return;
    const customer_stored =
      module.id === 'jobs' ? await job_customer_stored(workspace.id, record_text(values, 'customer_id')) : true;
    const checked = values_to_save(module.id, workspace.industry, values, customer_stored);
    if ('refusal' in checked) {
      record.refuse(checked.refusal);
      return;
    }
    if (await record.save(() => onSave(checked.values))) recovery.clear();
  };

  const set_value = (key: string, value: string) => set_values((current) => ({ ...current, [key]: value }));

  return (
    <RecordDialog
      eyebrow="OSTRABEL"
      title={`${recordId ? 'Edit' : 'New'} ${label}`}
      layout="stacked"
      notice={<DraftRecoveryNotice recovery={recovery} />}
      draft={record}
      onSubmit={() => void submit()}
      onClose={onClose}
      submitLabel={`Save ${label}`}
      busyLabel="Saving…"
      submitDisabled={recovery.candidate !== null}
      submitTutorialId={`save-${module.id}`}
      cancelWhileSaving
    >
      <div className="record-form-fields">
        {module.columns.map((column, index) => {
          const id = `${prefix}-${column.key}`;
          const value = values[column.key] ?? '';
          if (module.id === 'jobs' && column.key === 'customer') {
            return (
              <div className="field" key={column.key}>
                <label htmlFor={id}>Linked customer</label>
                <JobCustomerPicker
                  id={id}
                  workspaceId={workspace.id}
                  job={values}
                  disabled={locked}
                  onChoose={(chosen) =>
                    set_values((current) =>
                      chosen ? with_chosen_customer(current, chosen) : without_chosen_customer(current),
                    )
                  }
                />
              </div>
            );
          }
          const input = editor_input(module.id, column.key, workspace.industry);
          return (
            <div className="field" key={column.key}>
              <label htmlFor={id} data-tutorial-id={tutorial_id(module, column.key)}>
                {column.label}
              </label>
              {input.kind === 'select' ? (
                <select
                  id={id}
                  value={value}
                  disabled={locked}
                  autoFocus={index === 0}
                  onChange={(event) => set_value(column.key, event.target.value)}
                >
                  <option value="">{input.placeholder}</option>
                  {options_with_current(input.options, value).map((option) => (
                    <option key={option} value={option}>
                      {option}
                    </option>
                  ))}
                </select>
              ) : (
                <input
                  id={id}
                  type={input.kind}
                  value={value}
                  disabled={locked}
                  autoFocus={index === 0}
                  onChange={(event) => set_value(column.key, event.target.value)}
                />
              )}
            </div>
          );
        })}
      </div>
    </RecordDialog>
  );
}
