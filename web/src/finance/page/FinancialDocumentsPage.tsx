// The page of one financial module: summary figures, the customers with the most activity, a
// searchable table that draws only the rows in view, the editor, quote conversion, the print
// view, guarded deletes, and CSV export and import.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type ChangeEvent } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record, list_module_records } from '../../data/store';
import type { RecordData, Workspace } from '../../data/types';
import { offer_file_download, saved_download } from '../../host/downloads';
import { import_financial_csv } from '../../import/financial_csv/import_financial_csv';
import { with_recovery_token } from '../../records/create_once';
import { draft_storage_key } from '../../records/drafts';
import { take_open_record_handoff } from '../../records/open_record';
import { count_label } from '../../shell/chrome/count_label';
import { ListPage, StatusNotice, failure_message, list_placeholder, type RowAction } from '../../ui';
import { VirtualRecordTable } from '../../shell/records/VirtualRecordTable';
import { without_record } from '../../shell/records/record_list';
import { to_record_rows_in_turns, type RecordRow } from '../../shell/records/record_rows';
import {
  listed_count_label,
  placeholder_load,
  use_record_list,
  use_record_search,
} from '../../shell/records/use_record_list';
import {
  save_new_record,
  save_record_edit,
  start_edit_session,
  type CreateAttempt,
  type EditSession,
} from '../../shell/records/record_saves';
import { csv_file_name } from '../csv';
import { known_currency, shown_currency_code, shown_money } from '../../money/currency_display';
import { contact_choices, type ContactChoice } from '../documents/financial_contacts';
import { CSV_FILE_TYPE, financial_csv_text } from '../documents/financial_csv_export';
import { financial_delete_refusal } from '../documents/financial_delete';
import { FINANCIAL_MONEY_FIELDS, financial_csv_columns, type FinancialModuleId } from '../documents/financial_modules';
import { financial_row_actions } from '../documents/financial_row_actions';
import { financial_summary, financial_summary_cards, top_customer_activity } from '../documents/financial_summary';
import { convert_quote_to_invoice, quote_conversion_notice } from '../documents/quote_conversion';
import { parse_line_items, type LineItem } from '../line_items';
import { read_document_money } from '../money_readers';
import { invoice_edit_guard } from '../payment_ledger/payment_state';
import { PaymentOptionsPanel } from '../../commerce/payment_options/PaymentOptionsPanel';
import { PaymentModal } from '../payment_ledger/PaymentModal';
import { payment_notice, reversal_notice } from '../payment_ledger/payment_view';
import {
  record_invoice_payment,
  reverse_invoice_payment,
  type PaymentRequest,
  type ReversalRequest,
} from '../payment_ledger/record_payment';
import { FinancialDocument } from '../pdf/FinancialDocument';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { FinancialRecordEditor, type FinancialForm } from './FinancialRecordEditor';
import './financials.css';

export const LINKED_RECORD_UNAVAILABLE = 'This linked invoice is unavailable. Refresh the business and try again.';
export const NO_FINANCIAL_RECORDS = 'No financial records yet.';

type FinancialModule = ModuleDefinition & { id: FinancialModuleId };

interface Contacts {
  records: Map<string, RecordData>;
  choices: ContactChoice[];
}

const NO_CONTACTS: Contacts = { records: new Map(), choices: [] };

type OpenEditor =
  | { kind: 'new'; attempt: CreateAttempt; initial: FinancialForm }
  | { kind: 'edit'; session: EditSession; initial: FinancialForm };

interface Notice {
  kind: 'success' | 'error';
  text: string;
}

/** The editor's starting form for a record's data: its line items apart, each with an id. */
function form_of(data: RecordData): FinancialForm {
  const items: LineItem[] = parse_line_items(data.line_items).map((item) => ({
    ...item,
    id: item.id ?? crypto.randomUUID(),
  }));
  return { data, items };
}

export function FinancialDocumentsPage({ workspace, module }: { workspace: Workspace; module: FinancialModule }) {
  const currency = use_workspace_currency(workspace.id);
  const [contacts, set_contacts] = useState<Contacts>(NO_CONTACTS);
  const [notice, set_notice] = useState<Notice | null>(null);
  const [editor, set_editor] = useState<OpenEditor | null>(null);
  const [printing, set_printing] = useState<RecordRow | null>(null);
  const [paying, set_paying] = useState<RecordRow | null>(null);
  const [importing, set_importing] = useState(false);
  const attempts = useRef(0);
  const current_attempt = useRef(0);
  const converting = useRef(new Set<string>());

  const open_new = useCallback((initial: RecordData = {}) => {
    attempts.current += 1;
    current_attempt.current = attempts.current;
    set_editor({
      kind: 'new',
      attempt: { id: attempts.current, record: null },
      initial: form_of(with_recovery_token(initial)),
    });
  }, []);

  const open_edit = useCallback((row: RecordRow) => {
    current_attempt.current = 0;
    set_editor({ kind: 'edit', session: start_edit_session(row.record), initial: form_of(row.data) });
  }, []);

  // Once the whole module is listed: read the customers to link, and open the record another
  // screen handed over. (Read earlier, the customers would hold back the first rows.)
  const listed_once = useCallback(
    (rows: readonly RecordRow[]) => {
      void load_contacts_now.current();
      const handed = take_open_record_handoff(workspace.id, module.id);
      if (handed === null) return;
      const row = rows.find((candidate) => candidate.record.id === handed);
      if (row) open_edit(row);
      else set_notice({ kind: 'error', text: LINKED_RECORD_UNAVAILABLE });
    },
    [open_edit, workspace.id, module.id],
  );
  const load_contacts_now = useRef<() => Promise<void>>(() => Promise.resolve());

  const { list, mounted, reload, change_rows, show_stored } = use_record_list(workspace.id, module.id, {
    on_listed: listed_once,
    open_new,
  });

  // The customers a document can be linked to, read with the list when the page opens.
  const load_contacts = useCallback(async (): Promise<void> => {
    try {
      const records = await list_module_records(workspace.id, 'contacts');
      // Made a slice at a time, so that the page answers while thousands of customers are read.
      const rows = await to_record_rows_in_turns(records, () => !mounted.current);
      if (!rows || !mounted.current) return;
      const contacts = rows.map((row) => ({ id: row.record.id, data: row.data }));
      set_contacts({
        records: new Map(contacts.map(({ id, data }) => [id, data])),
        choices: contact_choices(contacts),
      });
    } catch {
      // Documents stay usable without the list of customers to link.
    }
  }, [workspace.id, mounted]);

  useEffect(() => {
    load_contacts_now.current = load_contacts;
  }, [load_contacts]);

  // Opening (and a change of business or module): a fresh page.
  useEffect(() => {
    set_editor(null);
    set_notice(null);
  }, [workspace.id, module.id]);

  const close_editor = () => {
    current_attempt.current = 0;
    set_editor(null);
  };

  const save = async (data: RecordData) => {
    if (!editor) return;
    if (editor.kind === 'new') {
      const attempt = editor.attempt;
      const still_current = () => mounted.current && current_attempt.current === attempt.id;
      if (await save_new_record(workspace.id, module.id, attempt, data, still_current)) {
        if (attempt.record) await show_stored(attempt.record.id);
        if (still_current()) close_editor();
      }
      return;
    }
    if (module.id === 'invoices') {
      const guard = invoice_edit_guard(editor.session.before, data);
      if (!guard.allowed) throw new Error(guard.reason);
    }
    await save_record_edit(editor.session, data);
    if (!mounted.current) return;
    close_editor();
    await show_stored(editor.session.record_id);
  };

  const remove = async (row: RecordRow) => {
    set_notice(null);
    try {
      // Judged on the stored record, before and again after the question.
      let refusal = await financial_delete_refusal(workspace.id, module.id, row.record.id);
      if (refusal === null && !window.confirm('Delete this record?')) return;
      refusal ??= await financial_delete_refusal(workspace.id, module.id, row.record.id);
      if (refusal !== null) {
        window.alert(refusal);
        return;
      }
      await delete_module_record(row.record.id);
    } catch (error) {
      if (mounted.current)
        set_notice({ kind: 'error', text: `The record was not deleted: ${failure_message(error, 'Please retry.')}` });
      return;
    }
    await change_rows((rows) => without_record(rows, row.record.id));
  };

  const convert_quote = async (row: RecordRow) => {
    if (converting.current.has(row.record.id)) return;
    converting.current.add(row.record.id);
    set_notice(null);
    try {
      const result = await convert_quote_to_invoice(workspace.id, workspace.industry, row.record);
      const said = quote_conversion_notice(result, row.data);
      if (said && mounted.current) {
        set_notice({ kind: result.status !== 'blocked' && result.handoffNotice ? 'error' : 'success', text: said });
      }
    } catch (error) {
      if (mounted.current) set_notice({ kind: 'error', text: failure_message(error, 'The quote was not converted.') });
    } finally {
      converting.current.delete(row.record.id);
    }
    await show_stored(row.record.id);
  };

  // A payment or reversal saved from the dialog: the dialog closes, the notice tells what the
  // invoice holds now, and its row is read again. A failure stays in the dialog.
  const record_payment = async (row: RecordRow, payment: PaymentRequest) => {
    const result = await record_invoice_payment(workspace.id, row.record, payment);
    if (!mounted.current) return;
    set_paying(null);
    set_notice({ kind: 'success', text: payment_notice(result.data, result.completedTasks, money) });
    await show_stored(row.record.id);
  };

  const reverse_payment = async (row: RecordRow, payment_id: string, reversal: ReversalRequest) => {
    const result = await reverse_invoice_payment(workspace.id, row.record, payment_id, reversal);
    if (!mounted.current) return;
    set_paying(null);
    set_notice({ kind: 'success', text: reversal_notice(result.data, result.reopenedTasks, money) });
    await show_stored(row.record.id);
  };

  // Every record (for the figures and the export); null until the whole module is listed.
  const rows = list.status === 'ready' ? list.rows : null;

  const export_csv = async () => {
    if (!rows) return;
    set_notice(null);
    const text = financial_csv_text(
      financial_csv_columns(module),
      rows.map((row) => row.data),
    );
    const name = csv_file_name(workspace.name, module.id);
    try {
      await saved_download(name, () => offer_file_download([text], CSV_FILE_TYPE, name));
      if (mounted.current) set_notice({ kind: 'success', text: `Exported ${count_label(rows.length, 'record')}.` });
    } catch (error) {
      if (mounted.current) set_notice({ kind: 'error', text: failure_message(error, 'The export failed.') });
    }
  };

  const import_csv = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Cleared at once, so that the same file can be chosen again.
    input.value = '';
    if (!file || importing) return;
    set_importing(true);
    set_notice(null);
    const result = await import_financial_csv(workspace.id, module, file);
    if (!mounted.current) return;
    set_notice({ kind: result.imported > 0 ? 'success' : 'error', text: result.notice });
    set_importing(false);
    if (result.imported > 0) await reload();
  };

  const search = use_record_search(list, module);
  const shown = search.shown;
  // The figures over every record follow the table: once the module is listed (and after each
  // change) its rows show at once, and the summary and top customers are worked out just after.
  const figure_rows = useDeferredValue(rows);
  const all_data = useMemo(() => figure_rows?.map((row) => row.data) ?? null, [figure_rows]);
  const summary = useMemo(() => (all_data ? financial_summary(module.id, all_data) : null), [module.id, all_data]);
  const customers = useMemo(
    () => (module.id === 'expenses' || !all_data ? [] : top_customer_activity(all_data)),
    [module.id, all_data],
  );
  const money = (amount: number) => shown_money(amount, currency);

  const cell_text = (row: RecordRow, key: string): string => {
    const value = row.data[key] ?? '';
    if (value === '') return '—';
    return FINANCIAL_MONEY_FIELDS.has(key) ? money(read_document_money(value)) : value;
  };

  const row_actions = (row: RecordRow): (RowAction | null)[] => {
    const actions = financial_row_actions(module.id, workspace.industry, row.data);
    const { payment, convert } = actions;
    return [
      actions.view ? { label: 'View / Download', onClick: () => set_printing(row) } : null,
      payment
        ? {
            label: payment,
            tutorialId: 'payment-invoices',
            onClick: () => {
              set_notice(null);
              set_paying(row);
            },
          }
        : null,
      convert ? { label: convert, onClick: () => void convert_quote(row) } : null,
    ];
  };

  const placeholder = list_placeholder(placeholder_load(list, shown.length), {
    loading: 'Loading financial records…',
    empty: shown.length === 0 ? <p className="table-state">{NO_FINANCIAL_RECORDS}</p> : null,
  });

  const editing_id = editor?.kind === 'edit' ? editor.session.record_id : undefined;
  const payment_currency = known_currency(currency);
  return (
    <ListPage
      className="financial-page"
      header={{
        eyebrow: 'FINANCIAL OPERATIONS',
        title: module.label,
        subtitle: module.description,
        actionLabel: '+ New record',
        actionTutorialId: `new-${module.id}`,
        onAction: () => open_new(),
      }}
      intro={
        module.id === 'invoices' ? (
          <details className="financial-payment-options">
            <summary>Payment options to share with customers</summary>
            <PaymentOptionsPanel key={workspace.id} workspace={workspace} editable={false} />
          </details>
        ) : null
      }
      stats={financial_summary_cards(module.id, summary, money)}
      statsClassName="stat-grid financial-summary"
      summary={
        customers.length > 0 ? (
          <section className="financial-customers" aria-label="Top customer activity">
            <h2>Top customer activity</h2>
            <div className="card-grid">
              {customers.map((customer) => (
                <article className="card financial-customer" key={customer.key}>
                  <strong>{customer.label}</strong>
                  <span className="muted">{count_label(customer.count, 'record')}</span>
                  <span>{money(customer.amount)}</span>
                  {module.id === 'invoices' ? <span>{`${money(customer.balance)} outstanding`}</span> : null}
                </article>
              ))}
            </div>
          </section>
        ) : null
      }
      search={search}
      toolbarClassName="record-toolbar financial-toolbar"
      tools={
        <>
          <button
            type="button"
            className="button-ghost"
            data-tutorial-id={`export-${module.id}`}
            disabled={!rows}
            onClick={() => void export_csv()}
          >
            Export CSV
          </button>
          <label
            className={`button-ghost financial-import${importing ? ' is-busy' : ''}`}
            data-tutorial-id={`import-${module.id}`}
          >
            {importing ? 'Importing…' : 'Import CSV'}
            <input
              type="file"
              accept=".csv,text/csv"
              className="visually-hidden"
              aria-label="Import CSV"
              disabled={importing}
              onChange={(event) => void import_csv(event)}
            />
          </label>
        </>
      }
      notice={<StatusNotice notice={notice} />}
      footer={{
        count: listed_count_label(list, shown.length),
        scope: `${workspace.name} · ${shown_currency_code(currency)} · Local financial data`,
      }}
      after={
        <>
          {editor ? (
            <FinancialRecordEditor
              key={editor.kind === 'new' ? `new-${editor.attempt.id}` : `edit-${editing_id}`}
              module={module}
              isEditing={editor.kind === 'edit'}
              initial={editor.initial}
              draftKey={draft_storage_key(workspace.id, module.id, editing_id)}
              contacts={contacts.choices}
              currency={currency}
              onClose={close_editor}
              onSave={save}
            />
          ) : null}
          {paying && payment_currency ? (
            <PaymentModal
              key={paying.record.id}
              invoice={paying.data}
              currency={payment_currency}
              onClose={() => set_paying(null)}
              onSave={(payment) => record_payment(paying, payment)}
              onReverse={(payment_id, reversal) => reverse_payment(paying, payment_id, reversal)}
            />
          ) : null}
          {printing ? (
            <FinancialDocument
              workspace={workspace}
              moduleId={module.id}
              currency={known_currency(currency)}
              record={printing.data}
              contact={contacts.records.get(printing.data.contact_id ?? '') ?? null}
              onClose={() => set_printing(null)}
            />
          ) : null}
        </>
      }
    >
      <VirtualRecordTable
        module={module}
        rows={shown}
        placeholder={placeholder}
        filter={search.answered}
        cellText={cell_text}
        rowActions={row_actions}
        onEdit={open_edit}
        onDelete={(row) => void remove(row)}
      />
    </ListPage>
  );
}
