import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ModuleColumn, ModuleDefinition } from '../../data/catalogue/types';
import { pipeline_stage_labels, pipeline_stage_profile } from '../../data/catalogue';
import { record_text } from '../../data/catalogue/record_data';
import { delete_module_record, get_workspace_setting, set_workspace_setting } from '../../data/store';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { customer_action, set_customer_action } from '../../records/customer_actions';
import { take_open_record_handoff } from '../../records/open_record';
import { with_recovery_token } from '../../records/create_once';
import { ListPage, RowActionButton, failure_message, list_placeholder, type RowAction } from '../../ui';
import { VirtualRecordTable } from '../../shell/records/VirtualRecordTable';
import { module_heading } from '../../shell/records/module_heading';
import { with_stored_record, without_record } from '../../shell/records/record_list';
import { type RecordRow } from '../../shell/records/record_rows';
import {
  listed_count_label,
  placeholder_load,
  shown_list_rows,
  use_record_list,
  use_record_search,
} from '../../shell/records/use_record_list';
import { PhotoReportsDialog } from '../photo_reports/PhotoReportsDialog';
import { first_field } from '../dashboard/readings';
import { CustomerEditor } from './CustomerEditor';
import { Customer360Dialog } from './Customer360Dialog';
import { PipelineBoard } from './PipelineBoard';
import { SalesIntelligencePanel } from './SalesIntelligencePanel';
import { new_record_label } from './customer_editor';
import { delete_refusal } from './delete_guards';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import {
  HANDOFF_HEADING,
  LINKED_RECORD_UNAVAILABLE,
  RECORD_UNAVAILABLE_HEADING,
  type EditorForm,
  type PageNotice,
  build_work_order,
  convert_lead,
  edit_form,
  failure_notice,
  move_stage,
  new_form,
  prepare_invoice,
  finish_editor_save,
  store_editor,
} from './page_actions';
import { SAVE_FAILED_MESSAGE } from './customer_editor';
import { use_save_follow_ups } from '../../shell/records/use_save_follow_ups';
import { show_at_once } from '../../shell/records/show_at_once';
import {
  type PipelineView,
  columns_setting_key,
  has_board,
  read_view,
  read_visible_columns,
  toggle_column,
  view_setting_key,
} from './page_settings';
import { board_columns } from './pipeline_board';
import { sales_intelligence, type SalesSignal } from './sales_intelligence';
import { create_sales_follow_up } from './sales_follow_up';
import './customers.css';

export interface CustomerPipelinePageProps {
  workspace: Workspace;
  module: ModuleDefinition;
  modules: readonly ModuleDefinition[];
  navigate: (page: string) => void;
}

type OpenEditor = {
  form: EditorForm;
  recordId: string | null;
  initial: RecordData;
  key: number;
  /** Why the editor opened again after its save (the follow-up failed). */
  error?: string;
};

const customer_name = (data: RecordData) => first_field(data, 'name', 'company', 'customer');

/** Customers, leads, the sales pipeline and jobs: board, Sales Intelligence, hand-offs and Customer 360. */
export function CustomerPipelinePage({ workspace, module, modules, navigate }: CustomerPipelinePageProps) {
  const [notice, set_notice] = useState<PageNotice>({ heading: HANDOFF_HEADING, message: '' });
  const [editor, set_editor] = useState<OpenEditor | null>(null);
  const [customer_360, set_customer_360] = useState<ModuleRecord | null>(null);
  const [photos_for, set_photos_for] = useState<string | null>(null);
  const [view, set_view] = useState<PipelineView>(read_view(module.id, null));
  const [visible, set_visible] = useState<string[]>(() => module.columns.map((column) => column.key));
  const [picker_open, set_picker_open] = useState(false);
  const invoice_running = useRef(false);
  const editor_counter = useRef(0);
  const profile = pipeline_stage_profile(workspace.industry);
  const currency = use_workspace_currency(workspace.id);
  const stage_labels = useMemo(() => pipeline_stage_labels(workspace.industry), [workspace.industry]);
  const business_modules = useMemo(() => new Set(modules.map((entry) => entry.id)), [modules]);
  const item_label = module.id === 'leads' ? 'lead' : profile.itemLabel;

  // A new record's form carries a recovery token from the start (kept in its draft), so that a
  // save repeated after a failed follow-up, or from the restored draft, reaches the same record.
  const open_new = useCallback((initial: RecordData = {}) => {
    editor_counter.current += 1;
    set_editor({
      form: new_form(editor_counter.current),
      recordId: null,
      initial: with_recovery_token(initial),
      key: editor_counter.current,
    });
  }, []);

  const open_edit_now = useCallback((row: RecordRow) => {
    editor_counter.current += 1;
    set_editor({
      form: edit_form(row.record),
      recordId: row.record.id,
      initial: row.data,
      key: editor_counter.current,
    });
  }, []);

  // Rows handed over by another page open through the edit below, which needs the list first.
  const open_edit_ref = useRef(open_edit_now);

  // Once the whole module is listed: open the record another page handed over.
  const take_handoff = useCallback(
    (rows: readonly RecordRow[]) => {
      const wanted = take_open_record_handoff(workspace.id, module.id);
      if (!wanted) return;
      const row = rows.find((candidate) => candidate.record.id === wanted);
      if (row) open_edit_ref.current(row);
      else set_notice({ heading: RECORD_UNAVAILABLE_HEADING, message: LINKED_RECORD_UNAVAILABLE, alert: true });
    },
    [workspace.id, module.id],
  );

  const { list, mounted, change_rows, show_stored } = use_record_list(workspace.id, module.id, {
    on_listed: take_handoff,
    open_new,
  });

  // A save answers once its record is stored: the editor closes and the row shows at once, and
  // the follow-up (the workflow engine, then the pipeline's hand-off) runs after the next frame.
  // When the follow-up fails, the editor opens again with what was saved and says why, so that
  // saving it again retries it. An edit asked for while a record's follow-up runs opens after it.
  const follow_ups = use_save_follow_ups(mounted, show_stored);
  const open_edit = useCallback(
    (row: RecordRow) => {
      const request = editor_counter.current + 1;
      editor_counter.current = request;
      follow_ups.when_settled(
        row,
        () => mounted.current && editor_counter.current === request,
        open_edit_now,
        (error) => set_notice(failure_notice(RECORD_UNAVAILABLE_HEADING, error, 'Please retry.')),
      );
    },
    [follow_ups, mounted, open_edit_now],
  );

  open_edit_ref.current = open_edit;

  // The row's other actions on a record whose follow-up runs (whose hand-off may still link a
  // job or a customer into it) wait for it too, and act on the record as stored then.
  const when_settled = useCallback(
    (row: RecordRow, act: (stored: RecordRow) => void) =>
      follow_ups.when_settled(
        row,
        () => mounted.current,
        act,
        (error) => set_notice(failure_notice(RECORD_UNAVAILABLE_HEADING, error, 'Please retry.')),
      ),
    [follow_ups, mounted],
  );

  // Entering the page (or another business or module): reset, and read the saved choices.
  useEffect(() => {
    set_notice({ heading: HANDOFF_HEADING, message: '' });
    set_customer_360(null);
    set_editor(null);
    set_view(read_view(module.id, null));
    set_visible(module.columns.map((column) => column.key));
    let live = true;
    void (async () => {
      const [saved_view, saved_columns] = await Promise.all([
        get_workspace_setting(workspace.id, view_setting_key(module.id)).catch(() => null),
        get_workspace_setting(workspace.id, columns_setting_key(module.id)).catch(() => null),
      ]);
      if (!live) return;
      set_view(read_view(module.id, saved_view));
      set_visible(read_visible_columns(module, saved_columns));
    })();
    return () => {
      live = false;
    };
  }, [workspace.id, module]);

  // Every record (for the sales figures); empty until the whole module is listed.
  const all_rows = useMemo(() => (list.status === 'ready' ? list.rows : []), [list]);
  const search = use_record_search(list, module);
  const shown = search.shown;
  const board = has_board(module.id);
  const snapshot = useMemo(
    () => (board ? sales_intelligence(all_rows, workspace.industry, stage_labels) : null),
    [board, all_rows, workspace.industry, stage_labels],
  );
  const columns_of_board = useMemo(
    () => (board && view === 'board' ? board_columns(shown, workspace.industry, stage_labels) : []),
    [board, view, shown, workspace.industry, stage_labels],
  );
  // The columns and the row callbacks stay the same from one render to the next, so that the
  // table draws again only the rows that changed.
  const shown_columns = useMemo(
    () => module.columns.filter((column) => visible.includes(column.key)),
    [module.columns, visible],
  );

  const show = useCallback(
    (next: PageNotice | null) => {
      if (next && mounted.current) set_notice(next);
    },
    [mounted],
  );

  const save = async (values: RecordData) => {
    if (!editor) return;
    const saved = editor;
    const { record_id, record } = await store_editor(workspace.id, module.id, saved.form, values);
    if (!mounted.current) return;
    // The row shows the record as the write stored it; only a form saved before is read again.
    await show_at_once(() => {
      set_editor(null);
      return record ? change_rows((rows) => with_stored_record(rows, record)) : show_stored(record_id);
    });
    follow_ups.start(
      record_id,
      async () => show(await finish_editor_save(workspace, module.id, saved.form, values)),
      (error) => {
        editor_counter.current += 1;
        set_editor({
          ...saved,
          initial: values,
          key: editor_counter.current,
          error: failure_message(error, SAVE_FAILED_MESSAGE),
        });
      },
    );
  };

  const move = async (row: RecordRow, stage: string) => {
    show(await move_stage(workspace, module.id, row.record, stage));
    await show_stored(row.record.id);
  };

  const follow_up = async (signal: SalesSignal) => {
    try {
      show(await create_sales_follow_up(workspace.id, module.id, signal));
    } catch (error) {
      show(
        failure_notice('Sales follow-up not created', error, 'The follow-up task could not be created. Please retry.'),
      );
    }
  };

  const open_customer = useCallback(
    async (lead: RecordRow) => {
      const { notice: result, customer } = await convert_lead(workspace.id, lead.record);
      show(result);
      await show_stored(lead.record.id);
      if (customer && mounted.current) set_customer_360(customer);
    },
    [workspace.id, show, show_stored, mounted],
  );

  const work_order = useCallback(
    async (job: RecordRow) => {
      show(await build_work_order(workspace.id, job.record));
      await show_stored(job.record.id);
    },
    [workspace.id, show, show_stored],
  );

  const invoice = useCallback(
    async (job: RecordRow) => {
      if (invoice_running.current) return;
      invoice_running.current = true;
      try {
        show(await prepare_invoice(workspace.id, job.record));
        await show_stored(job.record.id);
      } finally {
        invoice_running.current = false;
      }
    },
    [workspace.id, show, show_stored],
  );

  const remove = useCallback(
    async (row: RecordRow) => {
      let refusal: string | null;
      try {
        refusal = await delete_refusal(workspace.id, module.id, row.record);
      } catch (error) {
        window.alert(failure_message(error, 'The record could not be checked. Please retry.'));
        return;
      }
      if (refusal) {
        window.alert(refusal);
        return;
      }
      if (!window.confirm('Delete this record?')) return;
      try {
        await delete_module_record(row.record.id);
      } catch (error) {
        show(failure_notice('Record not deleted', error, 'The record was not deleted. Please retry.'));
        return;
      }
      await change_rows((rows) => without_record(rows, row.record.id));
    },
    [workspace.id, module.id, show, change_rows],
  );
  const delete_row = useCallback(
    (row: RecordRow) => when_settled(row, (stored) => void remove(stored)),
    [when_settled, remove],
  );

  const choose_view = (next: PipelineView) => {
    set_view(next);
    void set_workspace_setting(workspace.id, view_setting_key(module.id), next).catch(() => undefined);
  };

  const switch_column = (key: string) => {
    const next = toggle_column(module, visible, key);
    set_visible(next);
    void set_workspace_setting(workspace.id, columns_setting_key(module.id), JSON.stringify(next)).catch(
      () => undefined,
    );
  };

  const lead_action = useCallback(
    (row: RecordRow): RowAction => ({
      key: 'convert',
      label: record_text(row.data, 'contact_id') ? 'Open customer' : 'Create customer',
      onClick: () => when_settled(row, (stored) => void open_customer(stored)),
    }),
    [when_settled, open_customer],
  );

  const row_actions = useCallback(
    (row: RecordRow): RowAction[] => {
      const actions: RowAction[] = [];
      if (module.id === 'jobs') {
        actions.push({ key: 'photos', label: 'Vision · Add photos', onClick: () => set_photos_for(row.record.id) });
      }
      if (module.id === 'contacts' && business_modules.has('calendar')) {
        actions.push({
          key: 'schedule',
          label: 'Schedule appointment',
          ariaLabel: `Schedule appointment for ${customer_name(row.data)}`,
          onClick: () => {
            set_customer_action(customer_action(workspace.id, row.record.id, row.data, 'calendar'));
            navigate('calendar');
          },
        });
      }
      if (module.id === 'contacts') {
        actions.push({ key: 'view', label: 'View customer', onClick: () => set_customer_360(row.record) });
      }
      if (module.id === 'leads') actions.push(lead_action(row));
      if (module.id === 'jobs' && record_text(row.data, 'status').trim().toLowerCase() === 'completed') {
        actions.push({
          key: 'invoice',
          label: record_text(row.data, 'invoice_id') ? 'Check invoice' : 'Prepare invoice',
          onClick: () => when_settled(row, (stored) => void invoice(stored)),
        });
      }
      if (module.id === 'jobs') {
        actions.push({
          key: 'wo',
          label: 'Build work order',
          onClick: () => when_settled(row, (stored) => void work_order(stored)),
        });
      }
      return actions;
    },
    [module.id, business_modules, workspace.id, navigate, lead_action, when_settled, invoice, work_order],
  );

  const name_cell = useCallback(
    (row: RecordRow, column: ModuleColumn) =>
      module.id === 'contacts' && column.key === 'name' ? (
        <button type="button" className="button-link" onClick={() => set_customer_360(row.record)}>
          {record_text(row.data, 'name') || 'View customer'}
        </button>
      ) : undefined,
    [module.id],
  );

  const placeholder = list_placeholder(placeholder_load(list, shown.length), {
    loading: 'Loading records…',
    empty: shown.length === 0 ? <p className="table-state">No records yet.</p> : null,
  });

  return (
    <ListPage
      className="customer-page"
      header={{
        ...module_heading(workspace.industry, module),
        actionLabel: new_record_label(module.id, workspace.industry),
        actionTutorialId: `new-${module.id}`,
        onAction: () => open_new(),
      }}
      intro={
        <>
          {notice.message ? (
            <div
              className={notice.alert ? 'page-notice alert' : 'page-notice'}
              role={notice.alert ? 'alert' : 'status'}
            >
              <span aria-hidden="true">{notice.alert ? '!' : '✓'}</span>
              <div>
                <strong>{notice.heading}</strong>
                <p>{notice.message}</p>
              </div>
              <button
                type="button"
                className="button-ghost"
                aria-label="Dismiss"
                onClick={() => set_notice((current) => ({ ...current, message: '' }))}
              >
                ×
              </button>
            </div>
          ) : null}
          {snapshot ? (
            <SalesIntelligencePanel
              snapshot={snapshot}
              itemLabel={item_label}
              onOpen={(signal) => open_edit(signal.item as RecordRow)}
              onFollowUp={(signal) => void follow_up(signal)}
              currency={currency}
            />
          ) : null}
        </>
      }
      search={search}
      toolbarClassName="record-toolbar customer-toolbar"
      tools={
        <>
          {board ? (
            <div className="button-row" role="group" aria-label="View">
              <button type="button" aria-pressed={view === 'board'} onClick={() => choose_view('board')}>
                Board
              </button>
              <button type="button" aria-pressed={view === 'table'} onClick={() => choose_view('table')}>
                Table
              </button>
            </div>
          ) : null}
          <button
            type="button"
            className="button-ghost"
            aria-expanded={picker_open}
            onClick={() => set_picker_open(!picker_open)}
          >
            Columns
          </button>
        </>
      }
      notice={
        picker_open ? (
          <fieldset className="column-picker">
            <legend>Visible columns</legend>
            <p className="status-text">{`Saved separately for ${workspace.name}.`}</p>
            {module.columns.map((column) => (
              <label key={column.key}>
                <input
                  type="checkbox"
                  checked={visible.includes(column.key)}
                  onChange={() => switch_column(column.key)}
                />
                {column.label}
              </label>
            ))}
          </fieldset>
        ) : null
      }
      footer={{ count: listed_count_label(list, shown.length), scope: `${workspace.name} · Local data · view saved` }}
      after={
        <>
          {editor ? (
            <CustomerEditor
              key={editor.key}
              workspace={workspace}
              module={module}
              recordId={editor.recordId}
              initialValues={editor.initial}
              onClose={() => set_editor(null)}
              onSave={save}
              initialError={editor.error}
            />
          ) : null}
          {customer_360 ? (
            <Customer360Dialog
              workspace={workspace}
              customer={customer_360}
              businessModules={business_modules}
              onClose={() => set_customer_360(null)}
              navigate={navigate}
            />
          ) : null}
          {photos_for ? (
            <PhotoReportsDialog workspaceId={workspace.id} jobId={photos_for} onClose={() => set_photos_for(null)} />
          ) : null}
        </>
      }
    >
      {board && view === 'board' && shown_list_rows(list) !== null ? (
        <PipelineBoard
          columns={columns_of_board}
          rows={shown}
          itemLabel={item_label}
          industry={workspace.industry}
          moduleId={module.id}
          onOpen={open_edit}
          onMove={(row, stage) => when_settled(row, (stored) => void move(stored, stage))}
          cardActions={module.id === 'leads' ? (row) => <RowActionButton action={lead_action(row)} /> : undefined}
          currency={currency}
        />
      ) : (
        <VirtualRecordTable
          module={module}
          columns={shown_columns}
          rows={shown}
          placeholder={placeholder}
          filter={search.answered}
          onEdit={open_edit}
          onDelete={delete_row}
          renderCell={name_cell}
          currency={currency}
          rowActions={row_actions}
        />
      )}
    </ListPage>
  );
}
