import { useCallback, useRef, useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record } from '../../data/store';
import type { RecordData, Workspace } from '../../data/types';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { runtime_profile_texts } from '../runtime_profile';
import { EmptyList, ListPage, StatusNotice, failure_message, list_placeholder } from '../../ui';
import { RecordFormDialog, SAVE_FAILED } from './RecordFormDialog';
import { module_heading } from './module_heading';
import { singular_label } from './module_nouns';
import { VirtualRecordTable } from './VirtualRecordTable';
import type { RecordRow } from './record_rows';
import { listed_count_label, placeholder_load, use_record_list, use_record_search } from './use_record_list';
import {
  run_new_record_follow_up,
  run_record_edit_follow_up,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
  type CreateAttempt,
  type EditSession,
} from './record_saves';
import { with_stored_record, without_record } from './record_list';
import { use_save_follow_ups } from './use_save_follow_ups';
import { show_at_once } from './show_at_once';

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
  // Counts the forms asked for, so that an edit waiting on a follow-up does not replace a form
  // asked for after it.
  const form_requests = useRef(0);

  const open_new = useCallback((initial: RecordData = {}) => {
    form_requests.current += 1;
    attempt_counter.current += 1;
    current_attempt.current = attempt_counter.current;
    set_form({ kind: 'new', attempt: { id: attempt_counter.current, record: null }, initial });
  }, []);

  const { list, mounted, change_rows, show_stored } = use_record_list(workspace.id, module.id, { open_new });

  const close_form = () => {
    current_attempt.current = 0;
    set_form(null);
  };

  // A save answers once its record is stored: the form closes and the row shows at once, and the
  // follow-up (the workflow engine) runs after the next frame. When the follow-up fails, the form
  // opens again with what was saved and the page says why, so that saving it again retries it.
  const follow_ups = use_save_follow_ups(mounted, show_stored);
  const follow_up_failed = (reopen: () => void) => (error: unknown) => {
    set_page_error(failure_message(error, SAVE_FAILED));
    reopen();
  };

  const save = async (values: RecordData) => {
    if (!form) return;
    if (form.kind === 'new') {
      const attempt = form.attempt;
      const still_current = () => mounted.current && current_attempt.current === attempt.id;
      if (!still_current()) return;
      const record = await store_new_record_of_form(workspace.id, module.id, attempt, values);
      if (!still_current()) return;
      await show_at_once(() => {
        set_page_error('');
        close_form();
        return change_rows((rows) => with_stored_record(rows, record));
      });
      follow_ups.start(
        record.id,
        () => run_new_record_follow_up(workspace.id, module.id, attempt),
        follow_up_failed(() => {
          current_attempt.current = attempt.id;
          set_form({ kind: 'new', attempt, initial: values });
        }),
      );
      return;
    }
    const session = form.session;
    const stored = await store_record_edit(session, values);
    if (!mounted.current) return;
    // The row shows the record as the write stored it; only a form saved before is read again.
    await show_at_once(() => {
      set_page_error('');
      close_form();
      return stored ? change_rows((rows) => with_stored_record(rows, stored)) : show_stored(session.record_id);
    });
    follow_ups.start(
      session.record_id,
      () => run_record_edit_follow_up(session, values),
      follow_up_failed(() => set_form({ kind: 'edit', session, initial: values })),
    );
  };

  // The row callbacks stay the same from one render to the next, so that the table draws again
  // only the rows that changed.
  const open_edit = useCallback(
    (row: RecordRow) => {
      form_requests.current += 1;
      const request = form_requests.current;
      follow_ups.when_settled(
        row,
        () => mounted.current && form_requests.current === request,
        (stored) => {
          current_attempt.current = 0;
          set_form({ kind: 'edit', session: start_edit_session(stored.record), initial: stored.data });
        },
        (error) => set_page_error(failure_message(error, 'Please retry.')),
      );
    },
    [follow_ups, mounted],
  );

  const remove = useCallback(
    async (row: RecordRow) => {
      if (!window.confirm('Delete this record?')) return;
      set_page_error('');
      try {
        await delete_module_record(row.record.id);
      } catch (error) {
        if (mounted.current) set_page_error(`The record was not deleted: ${failure_message(error, 'Please retry.')}`);
        return;
      }
      await change_rows((rows) => without_record(rows, row.record.id));
    },
    [mounted, change_rows],
  );
  const delete_row = useCallback((row: RecordRow) => void remove(row), [remove]);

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
        onEdit={open_edit}
        onDelete={delete_row}
        currency={currency}
      />
    </ListPage>
  );
}
