import { useCallback, useRef, useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record } from '../../data/store';
import type { RecordData, Workspace } from '../../data/types';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { runtime_profile_texts } from '../runtime_profile';
import { EmptyList, ListPage, StatusNotice, failure_message, list_placeholder } from '../../ui';
import { RecordFormDialog } from './RecordFormDialog';
import { module_heading } from './module_heading';
import { singular_label } from './module_nouns';
import { VirtualRecordTable } from './VirtualRecordTable';
import type { RecordRow } from './record_rows';
import { without_record } from './record_list';
import { listed_count_label, placeholder_load, use_record_list, use_record_search } from './use_record_list';
import {
  save_new_record,
  save_record_edit,
  start_edit_session,
  type CreateAttempt,
  type EditSession,
} from './record_saves';

type OpenForm =
  | { kind: 'new'; attempt: CreateAttempt; initial: RecordData }
  | { kind: 'edit'; session: EditSession; initial: RecordData };

/** The screen of every module without one of its own: a filtered table with new, edit and delete. */
export function GenericRecordsPage({ workspace, module }: { workspace: Workspace; module: ModuleDefinition }) {
  const profile = runtime_profile_texts();
  const currency = use_workspace_currency(workspace.id);
  const [form, set_form] = useState<OpenForm | null>(null);
  const [page_error, set_page_error] = useState('');
  const attempt_counter = useRef(0);
  const current_attempt = useRef(0);

  const open_new = useCallback((initial: RecordData = {}) => {
    attempt_counter.current += 1;
    current_attempt.current = attempt_counter.current;
    set_form({ kind: 'new', attempt: { id: attempt_counter.current, record: null }, initial });
  }, []);

  const { list, mounted, change_rows, show_stored } = use_record_list(workspace.id, module.id, { open_new });

  const close_form = () => {
    current_attempt.current = 0;
    set_form(null);
  };

  const save = async (values: RecordData) => {
    if (!form) return;
    if (form.kind === 'new') {
      const attempt = form.attempt;
      const still_current = () => mounted.current && current_attempt.current === attempt.id;
      if (await save_new_record(workspace.id, module.id, attempt, values, still_current)) {
        if (attempt.record) await show_stored(attempt.record.id);
        if (still_current()) close_form();
      }
      return;
    }
    await save_record_edit(form.session, values);
    if (!mounted.current) return;
    close_form();
    await show_stored(form.session.record_id);
  };

  const remove = async (row: RecordRow) => {
    if (!window.confirm('Delete this record?')) return;
    set_page_error('');
    try {
      await delete_module_record(row.record.id);
    } catch (error) {
      if (mounted.current) set_page_error(`The record was not deleted: ${failure_message(error, 'Please retry.')}`);
      return;
    }
    await change_rows((rows) => without_record(rows, row.record.id));
  };

  const search = use_record_search(list, module);
  const shown = search.shown;

  const placeholder = list_placeholder(placeholder_load(list, shown.length), {
    loading: profile.loadingRecords,
    empty:
      shown.length === 0 ? (
        <EmptyList
          title="No records yet"
          text={`Add your first ${singular_label(module.label).toLowerCase()} record.`}
          actionLabel="+ Add record"
          onAction={() => open_new()}
        />
      ) : null,
  });

  return (
    <ListPage
      header={{
        ...module_heading(workspace.industry, module),
        actionLabel: '+ New record',
        actionTutorialId: `new-${module.id}`,
        onAction: () => open_new(),
      }}
      search={search}
      toolbarClassName="record-toolbar"
      notice={<StatusNotice notice={page_error ? { kind: 'error', text: page_error } : null} />}
      footer={{ count: listed_count_label(list, shown.length), scope: `${workspace.name} · ${profile.dataScope}` }}
      after={
        form ? (
          <RecordFormDialog
            key={form.kind === 'new' ? `new-${form.attempt.id}` : `edit-${form.session.record_id}`}
            module={module}
            isEditing={form.kind === 'edit'}
            initialValues={form.initial}
            onClose={close_form}
            onSave={save}
          />
        ) : null
      }
    >
      <VirtualRecordTable
        module={module}
        rows={shown}
        placeholder={placeholder}
        filter={search.answered}
        onEdit={(row) => set_form({ kind: 'edit', session: start_edit_session(row.record), initial: row.data })}
        onDelete={(row) => void remove(row)}
        currency={currency}
      />
    </ListPage>
  );
}
