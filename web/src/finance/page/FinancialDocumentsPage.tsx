// The page of one financial module: summary figures, the customers with the most activity, a
// searchable table that draws only the rows in view, the editor, quote conversion, the print
// view, guarded deletes, and CSV export and import.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ChangeEvent } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { delete_module_record, get_module_record } from '../../data/store';
import { parse_record_data } from '../../data/catalogue';
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { offer_file_download, saved_download } from '../../host/downloads';
import { import_financial_csv } from '../../import/financial_csv/import_financial_csv';
import { with_recovery_token } from '../../records/create_once';
import { draft_storage_key } from '../../records/drafts';
import { take_open_record_handoff } from '../../records/open_record';
import { count_label } from '../../shell/chrome/count_label';
import { ListPage, StatusNotice, failure_message, list_placeholder, type RowAction } from '../../ui';
import { VirtualRecordTable } from '../../shell/records/VirtualRecordTable';
import { to_record_row, type RecordRow } from '../../shell/records/record_rows';
import { use_save_follow_ups, type SaveFollowUps } from '../../shell/records/use_save_follow_ups';
import { show_at_once } from '../../shell/records/show_at_once';
import { use_value_after_frame } from '../../ui/after_next_frame';
import { paged_count_label, use_paged_record_list } from '../../shell/records/use_paged_record_list';
import {
  run_new_record_follow_up,
  run_record_edit_follow_up,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
  type CreateAttempt,
  type EditSession,
} from '../../shell/records/record_saves';
import { csv_file_name } from '../csv';
import { known_currency, shown_currency_code, shown_money } from '../../money/currency_display';
import { CSV_FILE_TYPE, read_financial_csv } from '../documents/financial_csv_export';
import { financial_delete_refusal } from '../documents/financial_delete';
import {
  FINANCIAL_MONEY_FIELDS,
  financial_csv_columns,
  shown_field_value,
  type FinancialModuleId,
} from '../documents/financial_modules';
import { financial_row_actions } from '../documents/financial_row_actions';
import { financial_summary_cards, type CustomerActivity } from '../documents/financial_summary';
import {
  follow_record_change,
  follow_totals,
  read_figure_tally,
  tallied_figures,
  tallied_summary,
  type FigureTally,
  type FinancialFigures,
} from '../documents/financial_figures_read';
import { convert_quote_to_invoice, quote_conversion_notice } from '../documents/quote_conversion';
import { parse_line_items, type LineItem } from '../line_items';
import { read_document_money } from '../money_readers';
import { invoice_edit_guard } from '../payment_ledger/payment_state';
import { PaymentOptionsPanel } from '../../commerce/payment_options/PaymentOptionsPanel';
import { PaymentModal, type PaymentRetry } from '../payment_ledger/PaymentModal';
import { use_payment_presses } from '../payment_ledger/use_payment_presses';
import { FinancialDocument } from '../pdf/FinancialDocument';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { FinancialRecordEditor, SAVE_FAILED_MESSAGE, type FinancialForm } from './FinancialRecordEditor';
import './financials.css';

export const LINKED_RECORD_UNAVAILABLE = 'This linked invoice is unavailable. Refresh the business and try again.';
export const NO_FINANCIAL_RECORDS = 'No financial records yet.';

type FinancialModule = ModuleDefinition & { id: FinancialModuleId };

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

const NO_CUSTOMERS: CustomerActivity[] = [];

// The rows of cards the top customers take in three, two and one columns, and the lines of a card,
// from which the style sheet reckons the section's height before the section is first drawn.
function customer_rows(count: number, module_id: string): CSSProperties {
  return {
    '--customer-rows-three': Math.ceil(count / 3),
    '--customer-rows-two': Math.ceil(count / 2),
    '--customer-rows-one': count,
    '--customer-card-lines': module_id === 'invoices' ? 4 : 3,
  } as CSSProperties;
}

export function FinancialDocumentsPage({ workspace, module }: { workspace: Workspace; module: FinancialModule }) {
  const currency = use_workspace_currency(workspace.id);
  const [notice, set_notice] = useState<Notice | null>(null);
  const [editor, set_editor] = useState<OpenEditor | null>(null);
  const [printing, set_printing] = useState<{ row: RecordRow; contact: RecordData | null } | null>(null);
  // The invoice whose payment dialog is open, as the dialog read it, and a press to finish.
  const [paying, set_paying] = useState<{ row: RecordRow; retry?: PaymentRetry } | null>(null);
  const [importing, set_importing] = useState(false);
  const [exporting, set_exporting] = useState(false);
  const attempts = useRef(0);
  const current_attempt = useRef(0);
  const converting = useRef(new Set<string>());

  // Counts the forms asked for, so that an edit waiting on a follow-up does not replace a form
  // asked for after it.
  const form_requests = useRef(0);

  const open_new = useCallback((initial: RecordData = {}) => {
    form_requests.current += 1;
    attempts.current += 1;
    current_attempt.current = attempts.current;
    set_editor({
      kind: 'new',
      attempt: { id: attempts.current, record: null },
      initial: form_of(with_recovery_token(initial)),
    });
  }, []);

  const page_mounted = useRef(true);
  useEffect(() => {
    page_mounted.current = true;
    return () => {
      page_mounted.current = false;
    };
  }, []);

  const open_edit_now = useCallback((row: RecordRow) => {
    current_attempt.current = 0;
    set_editor({ kind: 'edit', session: start_edit_session(row.record), initial: form_of(row.data) });
  }, []);

  // A record is opened for editing once its own follow-up has finished, so that the form starts
  // from what the follow-up left (a hand-off links its records into it) and its save is not
  // refused as a change made meanwhile.
  const follow_ups_now = useRef<SaveFollowUps | null>(null);
  const open_edit = useCallback(
    (row: RecordRow) => {
      form_requests.current += 1;
      const request = form_requests.current;
      const still_wanted = () => page_mounted.current && form_requests.current === request;
      const follow_ups = follow_ups_now.current;
      if (!follow_ups) {
        open_edit_now(row);
        return;
      }
      follow_ups.when_settled(row, still_wanted, open_edit_now, (error) =>
        set_notice({ kind: 'error', text: failure_message(error, 'Please retry.') }),
      );
    },
    [open_edit_now],
  );

  const { list, search, load, mounted, rows_drawn, reload, show_stored, shown_record, show_record, remove_row } =
    use_paged_record_list(workspace.id, module, { open_new });

  // The figures over every record, read from the store's sums on opening (and after an import);
  // a change the page makes then moves them by the changed record's share alone. Where that
  // cannot be done (the record was not shown, or the figures are still being read), they are
  // read again; the figures shown stay until then. Where only the customers cannot follow (a
  // customer lost the record it is labelled by), the totals shown still move with each change
  // while the figures are read again.
  const [figures, set_figures] = useState<FinancialFigures | null>(null);
  const tally = useRef<FigureTally | null>(null);
  const moving_totals = useRef<FigureTally | null>(null);
  const figures_sequence = useRef(0);
  const refresh_figures = useCallback(
    (totals_known = false) => {
      const sequence = ++figures_sequence.current;
      if (!totals_known) moving_totals.current = null;
      tally.current = null;
      const stopped = () => !mounted.current || sequence !== figures_sequence.current;
      void read_figure_tally(workspace.id, module.id, stopped).then(
        (read) => {
          if (read === null || stopped()) return;
          tally.current = read;
          moving_totals.current = null;
          set_figures(tallied_figures(read));
        },
        () => {
          // The figures shown stay; the next change reads them again.
        },
      );
    },
    [workspace.id, module.id, mounted],
  );
  const follow_change = useCallback(
    (before: ModuleRecord | null | undefined, after: ModuleRecord | null | undefined) => {
      const kept = tally.current;
      if (before === undefined || after === undefined) {
        refresh_figures();
        return;
      }
      if (kept && follow_record_change(kept, before, after)) {
        set_figures(tallied_figures(kept));
        return;
      }
      // The totals follow the change at once, so that the cards and the count show it; who buys
      // most stays as shown until the figures have been read again.
      const totals = kept ?? moving_totals.current;
      if (totals && !kept) follow_totals(totals, before, after);
      moving_totals.current = totals;
      if (totals) {
        const summary = tallied_summary(totals);
        set_figures((shown) => ({ summary, customers: shown?.customers ?? NO_CUSTOMERS }));
      }
      refresh_figures(totals !== null);
    },
    [refresh_figures],
  );

  // The figures are first read once the first rows have been read, so that those are not kept
  // waiting behind the sums; the store adds them up while the rows are drawn.
  const figures_started = useRef(false);
  useEffect(() => {
    if (list.status !== 'ready' || figures_started.current) return;
    figures_started.current = true;
    refresh_figures();
  }, [list.status, refresh_figures]);

  // Opening: the record another screen handed over, read for itself.
  useEffect(() => {
    set_figures(null);
    figures_started.current = false;
    tally.current = null;
    moving_totals.current = null;
    figures_sequence.current += 1;
    const handed = take_open_record_handoff(workspace.id, module.id);
    if (handed === null) return;
    void get_module_record(workspace.id, module.id, handed).then(
      (record) => {
        if (!mounted.current) return;
        if (record) open_edit(to_record_row(record));
        else set_notice({ kind: 'error', text: LINKED_RECORD_UNAVAILABLE });
      },
      () => {
        if (mounted.current) set_notice({ kind: 'error', text: LINKED_RECORD_UNAVAILABLE });
      },
    );
    // Once per business and module.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [workspace.id, module.id]);

  // A record the page has just stored: its row, then the figures. An edited record whose row is
  // not shown has an unknown share in the figures, which are then read again; a new one had none.
  const show_saved = (record: ModuleRecord, created: boolean) => {
    const before = created ? (shown_record(record.id) ?? null) : shown_record(record.id);
    show_record(record);
    follow_change(before, record);
  };

  // A change the page made: its row, then the figures.
  const show_changed = useCallback(
    async (record_id: string) => {
      const before = shown_record(record_id);
      const after = await show_stored(record_id);
      if (mounted.current) follow_change(before, after);
    },
    [shown_record, show_stored, mounted, follow_change],
  );

  // Opening (and a change of business or module): a fresh page.
  useEffect(() => {
    set_editor(null);
    set_notice(null);
  }, [workspace.id, module.id]);

  const close_editor = () => {
    current_attempt.current = 0;
    set_editor(null);
  };

  // A save answers once its record is stored: the form closes and the row shows at once; the
  // follow-up (the workflow engine) runs after the next frame, then the row is read again and the
  // figures follow it. When the follow-up fails, the form opens again with what was saved and the
  // notice says why, so that saving it again retries it.
  const follow_ups = use_save_follow_ups(mounted, show_changed);
  follow_ups_now.current = follow_ups;
  // The row's other actions on a record whose follow-up runs (a hand-off links its deal and job
  // into an accepted quote) wait for it too, and act on the record as it is stored then, so that
  // a conversion, a payment or a delete never races the follow-up's own writes to the record.
  const when_settled = useCallback(
    (row: RecordRow, act: (stored: RecordRow) => void) =>
      follow_ups.when_settled(
        row,
        () => page_mounted.current,
        act,
        (error) => set_notice({ kind: 'error', text: failure_message(error, 'Please retry.') }),
      ),
    [follow_ups],
  );
  const follow_up_failed = (reopen: () => void) => (error: unknown) => {
    set_notice({ kind: 'error', text: failure_message(error, SAVE_FAILED_MESSAGE) });
    reopen();
  };

  const save = async (data: RecordData) => {
    if (!editor) return;
    if (editor.kind === 'new') {
      const attempt = editor.attempt;
      const still_current = () => mounted.current && current_attempt.current === attempt.id;
      if (!still_current()) return;
      const record = await store_new_record_of_form(workspace.id, module.id, attempt, data);
      if (!still_current()) return;
      show_at_once(() => {
        set_notice(null);
        close_editor();
        show_saved(record, true);
      });
      follow_ups.start(
        record.id,
        () => run_new_record_follow_up(workspace.id, module.id, attempt),
        follow_up_failed(() => {
          current_attempt.current = attempt.id;
          set_editor({ kind: 'new', attempt, initial: form_of(data) });
        }),
      );
      return;
    }
    const session = editor.session;
    if (module.id === 'invoices') {
      // The editor saves only once the currency is known.
      const code = known_currency(currency);
      if (code === null) return;
      const guard = invoice_edit_guard(session.before, data, code);
      if (!guard.allowed) throw new Error(guard.reason);
    }
    const stored = await store_record_edit(session, data);
    if (!mounted.current) return;
    // The row shows the record as the write stored it; only a form saved before is read again.
    await show_at_once(() => {
      set_notice(null);
      close_editor();
      if (stored) show_saved(stored, false);
      else return show_changed(session.record_id);
    });
    follow_ups.start(
      session.record_id,
      () => run_record_edit_follow_up(session, data),
      follow_up_failed(() => set_editor({ kind: 'edit', session, initial: form_of(data) })),
    );
  };

  const remove = useCallback(
    async (row: RecordRow) => {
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
      // The row leaves in the same task as the store's answer; the figures follow it.
      const before = shown_record(row.record.id);
      show_at_once(() => {
        remove_row(row.record.id);
        follow_change(before, null);
      });
    },
    [workspace.id, module.id, mounted, shown_record, remove_row, follow_change],
  );

  const convert_quote = useCallback(
    async (row: RecordRow) => {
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
        if (mounted.current)
          set_notice({ kind: 'error', text: failure_message(error, 'The quote was not converted.') });
      } finally {
        converting.current.delete(row.record.id);
      }
      await show_changed(row.record.id);
    },
    [workspace.id, workspace.industry, mounted, show_changed],
  );

  // A payment or reversal saved from the dialog: the dialog closes and the row shows the invoice
  // as its write stored it, with the notice; the follow-up runs after the frame (see
  // use_payment_presses). Row actions on the invoice wait for it.
  const money = (amount: number) => shown_money(amount, currency);
  const presses = use_payment_presses(follow_ups, mounted, money, {
    written: (record, text) => {
      set_paying(null);
      set_notice({ kind: 'success', text });
      show_saved(record, false);
    },
    followed: (first, text) => set_notice((shown) => (shown?.text === first ? { kind: 'success', text } : shown)),
    failed: (invoice, retry) => {
      set_notice(null);
      set_paying({ row: to_record_row(invoice), retry });
    },
  });

  // The file is read from the store when asked for, a page at a time.
  const export_csv = async () => {
    if (exporting) return;
    set_exporting(true);
    set_notice(null);
    const name = csv_file_name(workspace.name, module.id);
    try {
      const file = await read_financial_csv(workspace.id, module.id, financial_csv_columns(module));
      await saved_download(name, () => offer_file_download(file.parts, CSV_FILE_TYPE, name));
      if (mounted.current) set_notice({ kind: 'success', text: `Exported ${count_label(file.count, 'record')}.` });
    } catch (error) {
      if (mounted.current) set_notice({ kind: 'error', text: failure_message(error, 'The export failed.') });
    } finally {
      if (mounted.current) set_exporting(false);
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
    if (result.imported > 0) {
      refresh_figures();
      await reload();
    }
  };

  const shown = search.shown;
  const summary = figures?.summary ?? null;
  // Who buys most is shown a frame after the figures: it lies below the list, and the window's
  // bar changes with the page's height, so shown in the figures' frame it would widen that
  // frame's repaint from the figures to the whole window.
  const customers = use_value_after_frame(figures?.customers ?? NO_CUSTOMERS);

  const cell_text = useCallback(
    (row: RecordRow, key: string): string => {
      const value = shown_field_value(module.id, row.data, key);
      if (value === '') return '—';
      return FINANCIAL_MONEY_FIELDS.has(key) ? shown_money(read_document_money(value), currency) : value;
    },
    [module.id, currency],
  );

  // The print view with the linked customer's details, read for it alone.
  const open_print = useCallback(
    async (row: RecordRow) => {
      const contact_id = row.data.contact_id ?? '';
      let contact: RecordData | null = null;
      try {
        const record = contact_id === '' ? null : await get_module_record(workspace.id, 'contacts', contact_id);
        contact = record ? parse_record_data(record.data_json) : null;
      } catch {
        // The document prints without the customer's details.
      }
      if (mounted.current) set_printing({ row, contact });
    },
    [workspace.id, mounted],
  );

  const row_actions = useCallback(
    (row: RecordRow): (RowAction | null)[] => {
      const actions = financial_row_actions(module.id, workspace.industry, row.data);
      const { payment, convert } = actions;
      return [
        actions.view ? { label: 'View / Download', onClick: () => void open_print(row) } : null,
        payment
          ? {
              label: payment,
              tutorialId: 'payment-invoices',
              onClick: () =>
                when_settled(row, (stored) => {
                  set_notice(null);
                  set_paying({ row: stored });
                }),
            }
          : null,
        convert ? { label: convert, onClick: () => when_settled(row, (stored) => void convert_quote(stored)) } : null,
      ];
    },
    [module.id, workspace.industry, open_print, when_settled, convert_quote],
  );

  const delete_row = useCallback(
    (row: RecordRow) => when_settled(row, (stored) => void remove(stored)),
    [when_settled, remove],
  );

  const placeholder = list_placeholder(load, {
    loading: 'Loading financial records…',
    empty: shown.length === 0 ? <p className="table-state">{NO_FINANCIAL_RECORDS}</p> : null,
  });

  const editing_id = editor?.kind === 'edit' ? editor.session.record_id : undefined;
  const payment_currency = known_currency(currency);
  // Who buys most, under the list with the payment options: the list itself comes first.
  const top_customers =
    customers.length > 0 ? (
      <section
        className="financial-customers"
        aria-label="Top customer activity"
        style={customer_rows(customers.length, module.id)}
      >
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
    ) : null;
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
      stats={financial_summary_cards(module.id, summary, money)}
      statsClassName="stat-grid financial-summary"
      search={search}
      toolbarClassName="record-toolbar financial-toolbar"
      tools={
        <>
          <button
            type="button"
            className="button-ghost"
            data-tutorial-id={`export-${module.id}`}
            disabled={exporting}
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
        count: paged_count_label(list, search, summary?.records ?? null),
        scope: `${workspace.name} · ${shown_currency_code(currency)} · Local financial data`,
      }}
      after={
        <>
          {module.id === 'invoices' ? (
            <details className="financial-payment-options">
              <summary>Payment options to share with customers</summary>
              <PaymentOptionsPanel key={workspace.id} workspace={workspace} editable={false} />
            </details>
          ) : null}
          {top_customers}
          {editor ? (
            <FinancialRecordEditor
              key={editor.kind === 'new' ? `new-${editor.attempt.id}` : `edit-${editing_id}`}
              module={module}
              isEditing={editor.kind === 'edit'}
              initial={editor.initial}
              draftKey={draft_storage_key(workspace.id, module.id, editing_id)}
              workspaceId={workspace.id}
              currency={currency}
              onClose={close_editor}
              onSave={save}
            />
          ) : null}
          {paying && payment_currency ? (
            <PaymentModal
              key={paying.row.record.id}
              invoice={paying.row.data}
              currency={payment_currency}
              retry={paying.retry}
              onClose={() => set_paying(null)}
              onSave={(payment) => presses.pay(paying.row.record, payment)}
              onReverse={(payment_id, reversal) => presses.reverse(paying.row.record, payment_id, reversal)}
            />
          ) : null}
          {printing ? (
            <FinancialDocument
              workspace={workspace}
              moduleId={module.id}
              currency={known_currency(currency)}
              record={printing.row.data}
              contact={printing.contact}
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
        onDelete={delete_row}
        onRowsDrawn={rows_drawn}
      />
    </ListPage>
  );
}
