// The import dialog for one kind of record: choose a file and worksheet, match columns, review
// every row, and import in confirmed batches. Every change is saved in the import journal at
// once, against the text last read or written, so a second tab or a lost reply never adds a row
// twice; the hosting page passes in how to review, import and recover.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Modal } from '../../ui';
import { import_field_specs, import_template_csv, type ImportKind } from '../engine/field_specs';
import { import_report_csv } from '../engine/report';
import type { ExistingRecord, ReviewRow } from '../engine/review';
import type { ImportRow } from '../engine/batches';
import { IMPORT_FAILED_MESSAGE, run_import } from '../engine/run_import';
import { IMPORT_SOURCES, read_import_session_state, new_import_session, type ImportSession } from '../engine/session';
import { JOURNAL_CHANGED_MESSAGE, read_import_session, write_import_session } from '../journal/import_journal';
import {
  hold_spreadsheet_worker,
  read_spreadsheet_file,
  ready_spreadsheet_worker,
} from '../spreadsheet/read_spreadsheet_file';
import type { ReadSheet } from '../spreadsheet/sheet_table';
import { ImportRecoveryPanel } from '../recovery/ImportRecoveryPanel';
import { download_text_file } from './download_file';
import {
  SHEET_UNREADABLE_MESSAGE,
  confirmed_rows,
  kind_words,
  sheet_table,
  use_sheet,
  wizard_preview,
  with_column,
  with_separate,
  with_skip,
} from './wizard_model';
import './wizard.css';

export const CHANGED_IN_ANOTHER_TAB_MESSAGE =
  'This import changed in another tab. Close and reopen it to use the latest saved progress.';
const PAGE_ROWS = 50;
const STEPS = ['Choose file', 'Match columns', 'Review rows', 'Results'] as const;
const ACCEPT = '.xlsx,.csv,text/csv,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

export interface ImportWizardProps {
  kind: ImportKind;
  /** The hosting page is busy: nothing may start. */
  busy: boolean;
  /** The journal key of this import. */
  sessionKey: string;
  /** A failure of the hosting page to show above the steps. */
  saveError?: string;
  existing: readonly ExistingRecord[];
  /** Fresh existing records, checked against the signed-in user and role by the hosting page. */
  onReview: () => Promise<ExistingRecord[]>;
  onClose: () => void;
  /** Sends one batch; answers the confirmed records. */
  onImport: (batchId: string, rows: ImportRow[]) => Promise<unknown>;
  /** Sends an import recovery action, for the "Correct an import" panel (with the hosted backend only). */
  onRecovery?: (action: string, payload: unknown) => Promise<unknown>;
  /** Checks that the signed-in user is still the one the import belongs to (for the same panel). */
  onRecoveryAuthorise?: () => Promise<void>;
  /** Reads a chosen file (by default through the spreadsheet reader). */
  readFile?: (file: File) => Promise<ReadSheet[]>;
}

const message_of = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

function current_step(session: ImportSession): number {
  if (session.status === 'complete') return 3;
  if (session.status === 'pending') return 2;
  return session.stage === 'upload' ? 0 : session.stage === 'map' ? 1 : 2;
}

export function ImportWizard(props: ImportWizardProps) {
  const { kind, busy, sessionKey, saveError, existing, onReview, onClose, onImport } = props;
  const read_file = props.readFile ?? read_spreadsheet_file;
  const [session, set_session] = useState<ImportSession | null>(null);
  const [locked, set_locked] = useState('');
  const [message, set_message] = useState('');
  const [running, set_running] = useState(false);
  const [importing, set_importing] = useState(false);
  const [workbook, set_workbook] = useState<{ fileName: string; sheets: ReadSheet[] } | null>(null);
  const [chosen_sheet, set_chosen_sheet] = useState('');
  const expected = useRef<string | null>(null);
  const running_ref = useRef(false);
  const pause = useRef(false);

  useEffect(() => {
    let current = true;
    void read_import_session(sessionKey)
      .then((text) => {
        if (!current) return;
        expected.current = text;
        set_session(read_import_session_state(text, kind));
      })
      .catch((error: unknown) => {
        if (current) set_locked(message_of(error, IMPORT_FAILED_MESSAGE));
      });
    const on_storage = (event: StorageEvent) => {
      if (event.key === sessionKey || event.key === null) set_locked(CHANGED_IN_ANOTHER_TAB_MESSAGE);
    };
    window.addEventListener('storage', on_storage);
    return () => {
      current = false;
      window.removeEventListener('storage', on_storage);
    };
  }, [sessionKey, kind]);

  const save = useCallback(
    async (next: ImportSession) => {
      const text = JSON.stringify(next);
      try {
        await write_import_session(sessionKey, expected.current, text);
      } catch (error) {
        if (message_of(error, '') === JOURNAL_CHANGED_MESSAGE) set_locked(JOURNAL_CHANGED_MESSAGE);
        throw error;
      }
      expected.current = text;
      set_session(next);
    },
    [sessionKey],
  );

  /** Runs one change at a time; its failure is shown. */
  const run = useCallback(async (work: () => Promise<void>, fallback = IMPORT_FAILED_MESSAGE) => {
    if (running_ref.current) return;
    running_ref.current = true;
    set_running(true);
    set_message('');
    try {
      await work();
    } catch (error) {
      set_message(message_of(error, fallback));
    } finally {
      running_ref.current = false;
      set_running(false);
    }
  }, []);

  // While the file step shows, the workbook reader's worker is started ahead of the file.
  const choosing = session?.status === 'draft' && session.stage === 'upload';
  const own_reader = props.readFile === undefined;
  useEffect(() => (choosing && own_reader ? hold_spreadsheet_worker() : undefined), [choosing, own_reader]);

  const preview = useMemo(() => (session ? wizard_preview(session, existing) : null), [session, existing]);

  const start_import = () => {
    if (!session || !preview) return;
    pause.current = false;
    set_importing(true);
    void run(async () => {
      await run_import(session, preview.review, {
        kind,
        save,
        review: onReview,
        importBatch: onImport,
        pauseRequested: () => pause.current,
      });
    }).finally(() => set_importing(false));
  };

  const choose_file = (file: File) =>
    void run(async () => {
      set_workbook(null);
      const sheets = await read_file(file);
      const csv = file.name.toLowerCase().endsWith('.csv');
      if (sheets.length === 1) {
        sheet_table(sheets[0], SHEET_UNREADABLE_MESSAGE);
        if (session) await save(use_sheet(session, file.name, sheets[0], csv));
        return;
      }
      set_chosen_sheet('');
      set_workbook({ fileName: file.name, sheets });
    });

  const use_chosen_sheet = () =>
    void run(async () => {
      const sheet = workbook?.sheets.find((entry) => entry.name === chosen_sheet);
      if (!session || !workbook || !sheet) return;
      await save(use_sheet(session, workbook.fileName, sheet, false));
      set_workbook(null);
    });

  const change = (next: (current: ImportSession) => ImportSession) =>
    void run(async () => {
      if (session) await save(next(session));
    });

  const title = `Import ${kind}`;
  const words = kind_words(kind);
  const editable = session?.status === 'draft' && !running && !locked && !busy;

  let body: ReactNode = null;
  if (!session) {
    body = locked ? null : <p className="status-text">Loading saved import…</p>;
  } else {
    body = (
      <>
        <ol className="import-steps">
          {STEPS.map((step, index) => (
            <li
              key={step}
              aria-current={index === current_step(session) ? 'step' : undefined}
              className={index === current_step(session) ? 'current' : undefined}
            >
              {step}
            </li>
          ))}
        </ol>
        {session.status === 'draft' ? (
          <p className="import-note">
            Progress is saved in this browser for this account and business. Imports add new records; they do not
            replace existing records or move past transactions.
          </p>
        ) : null}
        {session.status === 'draft' && session.stage === 'upload' ? (
          <ChooseFile
            session={session}
            editable={editable}
            workbook={workbook}
            chosenSheet={chosen_sheet}
            onSource={(source) => change((current) => ({ ...current, source }))}
            onFile={choose_file}
            onChooseSheet={set_chosen_sheet}
            onUseSheet={use_chosen_sheet}
            kind={kind}
          />
        ) : null}
        {session.status === 'draft' && session.table ? (
          <p className="import-file">
            <strong>{session.filename}</strong> {session.table.rows.length} rows · {session.table.headers.length}{' '}
            columns
          </p>
        ) : null}
        {session.status === 'draft' && session.stage === 'map' && session.table && preview ? (
          <MatchColumns
            session={session}
            preview={preview}
            editable={editable}
            onColumn={(key, column) => change((current) => with_column(current, key, column))}
            onAcknowledge={(value) => change((current) => ({ ...current, ignoreUnmapped: value }))}
          />
        ) : null}
        {session.status === 'draft' && session.stage === 'review' && preview ? (
          <ReviewRows
            session={session}
            preview={preview}
            editable={editable}
            onSkip={(id, value) => change((current) => with_skip(current, id, value))}
            onSeparate={(id, value) => change((current) => with_separate(current, id, value))}
            onAcknowledge={(value) => change((current) => ({ ...current, ignoreUnmapped: value }))}
          />
        ) : null}
        {session.status === 'pending' ? <PendingImport session={session} /> : null}
        {session.status === 'complete' && session.report ? (
          <section aria-label="Import complete">
            <h3>Import complete</h3>
            <p>
              {session.report.rows.filter((row) => row.status === 'imported').length} imported ·{' '}
              {session.report.rows.filter((row) => row.status === 'skipped').length} skipped ·{' '}
              {session.report.rows.filter((row) => row.status === 'rejected').length} rejected during review
            </p>
            <p>{words.confirmed} Download the report for row numbers, exclusions, and saved record references.</p>
            <button
              type="button"
              className="button-ghost"
              onClick={() =>
                download_text_file(
                  import_report_csv(session.report!),
                  `ostrabel-${kind}-import-results.csv`,
                  'text/csv;charset=utf-8',
                )
              }
            >
              Download results CSV
            </button>
            <p>
              Import reference: {session.report.importId}. Download this report before starting another file. Use
              Correct an import to check whether each saved batch can be reversed or needs a reviewed correction.
            </p>
          </section>
        ) : null}
      </>
    );
  }

  const stage = session?.stage;
  const pending = session?.status === 'pending';
  return (
    <Modal
      eyebrow="SWITCH CENTER"
      title={title}
      onClose={onClose}
      locked={running}
      subtitle={`Your ${words.what}, ready to use in the same workspace. Up to 10,000 rows and 10 MB per file. Large files import in automatic batches.`}
    >
      <div className="import-wizard">
        {saveError ? (
          <p className="alert" role="alert">
            {saveError}
          </p>
        ) : null}
        {locked ? (
          <p className="alert" role="alert">
            {locked}
          </p>
        ) : null}
        {message ? (
          <p className="alert" role="alert">
            {message}
          </p>
        ) : null}
        {body}
        {session && !pending && props.onRecovery && props.onRecoveryAuthorise ? (
          <ImportRecoveryPanel
            journalKey={`${sessionKey}.correction`}
            kind={kind}
            command={props.onRecovery}
            authorise={props.onRecoveryAuthorise}
            download={download_text_file}
            disabled={running || busy}
          />
        ) : null}
        <div className="button-row form-actions">
          <button type="button" className="button-ghost" onClick={onClose} disabled={running}>
            Close
          </button>
          {session?.status === 'draft' && (stage === 'map' || stage === 'review') ? (
            <button
              type="button"
              className="button-ghost"
              disabled={!editable}
              onClick={() => change((current) => ({ ...current, stage: stage === 'review' ? 'map' : 'upload' }))}
            >
              Back
            </button>
          ) : null}
          {session?.status === 'draft' && stage === 'map' ? (
            <button
              type="button"
              className="button-primary"
              disabled={
                !editable ||
                !preview ||
                preview.problems.length > 0 ||
                (preview.unmapped.length > 0 && !session.ignoreUnmapped)
              }
              onClick={() => change((current) => ({ ...current, stage: 'review' }))}
            >
              Review rows
            </button>
          ) : null}
          {(session?.status === 'draft' && stage === 'review') || pending ? (
            <button
              type="button"
              className="button-primary"
              onClick={start_import}
              disabled={running || Boolean(locked) || busy || (!pending && !preview?.canImport)}
            >
              {importing ? 'Importing…' : pending ? 'Retry / confirm import' : `Import ${preview?.ready ?? 0} ${kind}`}
            </button>
          ) : null}
          {importing ? (
            <button
              type="button"
              className="button-ghost"
              onClick={() => {
                pause.current = true;
              }}
            >
              Pause after current batch
            </button>
          ) : null}
          {session?.status === 'complete' ? (
            <button
              type="button"
              className="button-primary"
              disabled={running || Boolean(locked) || busy}
              onClick={() => change(() => new_import_session(kind))}
            >
              Start another import
            </button>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}

function ChooseFile(props: {
  kind: ImportKind;
  session: ImportSession;
  editable: boolean;
  workbook: { fileName: string; sheets: ReadSheet[] } | null;
  chosenSheet: string;
  onSource: (source: ImportSession['source']) => void;
  onFile: (file: File) => void;
  onChooseSheet: (name: string) => void;
  onUseSheet: () => void;
}) {
  const { kind, session, editable, workbook, chosenSheet } = props;
  return (
    <section aria-label="Choose file">
      <fieldset className="import-sources" disabled={!editable}>
        <legend>Where are your records now?</legend>
        {IMPORT_SOURCES.map((source) => (
          <label key={source}>
            <input
              type="radio"
              name="import-source"
              checked={session.source === source}
              onChange={() => props.onSource(source)}
            />
            {source}
          </label>
        ))}
      </fieldset>
      <p>
        {session.source === 'Paper records entered into a template'
          ? 'Download the blank template and enter your paper records. Photo and PDF extraction is not available here.'
          : 'Upload an Excel (.xlsx) workbook or a CSV export from your existing system. Choose a worksheet and match your columns next. No account connection is required.'}
      </p>
      <div className="button-row">
        <button
          type="button"
          className="button-ghost"
          onClick={() =>
            download_text_file(import_template_csv(kind), `ostrabel-${kind}-template.csv`, 'text/csv;charset=utf-8')
          }
        >
          Download blank CSV template
        </button>
        <label
          className={editable ? 'button-primary import-file-button' : 'button-primary import-file-button disabled'}
        >
          Choose Excel or CSV
          <input
            type="file"
            accept={ACCEPT}
            disabled={!editable}
            className="visually-hidden"
            onClick={ready_spreadsheet_worker}
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = '';
              if (file) props.onFile(file);
            }}
          />
        </label>
      </div>
      {workbook ? (
        <div className="field import-sheet-choice">
          <p>{workbook.fileName} has multiple worksheets. Import one at a time.</p>
          <label htmlFor="import-worksheet">Worksheet</label>
          <select
            id="import-worksheet"
            value={chosenSheet}
            disabled={!editable}
            onChange={(event) => props.onChooseSheet(event.target.value)}
          >
            <option value="">Choose a worksheet</option>
            {workbook.sheets.map((sheet) => (
              <option key={sheet.name} value={sheet.name}>
                {sheet.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="button-primary"
            disabled={!editable || chosenSheet === ''}
            onClick={props.onUseSheet}
          >
            Use this worksheet
          </button>
        </div>
      ) : null}
    </section>
  );
}

/** What the file's rows still need before they can come in; nothing when there is none. */
function ImportProblems({ problems }: { problems: readonly string[] }) {
  if (problems.length === 0) return null;
  return (
    <ul className="import-problems">
      {problems.map((problem) => (
        <li key={problem}>{problem}</li>
      ))}
    </ul>
  );
}

function UnmappedColumns({
  preview,
  session,
  editable,
  onAcknowledge,
}: {
  preview: ReturnType<typeof wizard_preview>;
  session: ImportSession;
  editable: boolean;
  onAcknowledge: (value: boolean) => void;
}) {
  if (preview.unmapped.length === 0) return null;
  return (
    <div className="import-unmapped">
      <p>Columns outside this import: {preview.unmapped.join(', ')}</p>
      <label>
        <input
          type="checkbox"
          checked={session.ignoreUnmapped}
          disabled={!editable}
          onChange={(event) => onAcknowledge(event.target.checked)}
        />
        I understand these columns will not be imported.
      </label>
    </div>
  );
}

function MatchColumns({
  session,
  preview,
  editable,
  onColumn,
  onAcknowledge,
}: {
  session: ImportSession;
  preview: ReturnType<typeof wizard_preview>;
  editable: boolean;
  onColumn: (key: string, column: number | null) => void;
  onAcknowledge: (value: boolean) => void;
}) {
  const table = session.table!;
  return (
    <section aria-label="Match your columns">
      <h3>Match your columns</h3>
      <p>
        Check the suggested matches. Required fields have an asterisk. Barcodes and SKUs stay as text, including leading
        zeroes.
      </p>
      <div className="import-mapping">
        {import_field_specs(session.kind).map((spec) => {
          const column = session.mapping[spec.key];
          const mapped = column !== undefined;
          const example = mapped ? (table.rows[0]?.values[column] ?? '') : '';
          const hint = mapped
            ? `Example: ${example === '' ? '(empty)' : example}`
            : spec.key === 'unit'
              ? 'If omitted: each (whole items).'
              : spec.key === 'cost' || spec.key === 'reorder_point'
                ? 'If omitted: 0.'
                : '';
          const id = `import-field-${spec.key}`;
          return (
            <div className="field" key={spec.key}>
              <label htmlFor={id}>
                {spec.label}
                {spec.required ? ' *' : ''}
              </label>
              <select
                id={id}
                value={mapped ? String(column) : ''}
                disabled={!editable}
                onChange={(event) => onColumn(spec.key, event.target.value === '' ? null : Number(event.target.value))}
              >
                <option value="">{spec.required ? 'Choose a column' : 'Not included'}</option>
                {table.headers.map((header, index) => (
                  <option key={header} value={String(index)}>
                    {header}
                  </option>
                ))}
              </select>
              {hint ? <small>{hint}</small> : null}
            </div>
          );
        })}
      </div>
      <ImportProblems problems={preview.problems} />
      <UnmappedColumns preview={preview} session={session} editable={editable} onAcknowledge={onAcknowledge} />
      {session.kind === 'products' ? (
        <p>
          Use decimal points without currency symbols or thousands separators. Supported units: each, quart, liter,
          gallon, meter, kg. Opening quantity is stock you already have, not undelivered supplier orders.
        </p>
      ) : null}
    </section>
  );
}

function row_state(row: ReviewRow, ready: boolean): string {
  if (row.skipped) return 'Excluded';
  return ready ? 'Ready' : 'Needs review';
}

function ReviewRows({
  session,
  preview,
  editable,
  onSkip,
  onSeparate,
  onAcknowledge,
}: {
  session: ImportSession;
  preview: ReturnType<typeof wizard_preview>;
  editable: boolean;
  onSkip: (id: string, value: boolean) => void;
  onSeparate: (id: string, value: boolean) => void;
  onAcknowledge: (value: boolean) => void;
}) {
  const [only_flagged, set_only_flagged] = useState(false);
  const [page, set_page] = useState(0);
  const kind = session.kind;
  const specs = import_field_specs(kind);
  const importable = (row: ReviewRow) =>
    !row.skipped &&
    row.errors.length === 0 &&
    (row.matches.length === 0 || (kind === 'customers' && row.confirmedSeparate));
  const rows = only_flagged ? preview.review.filter((row) => !row.skipped && !importable(row)) : preview.review;
  const pages = Math.max(1, Math.ceil(rows.length / PAGE_ROWS));
  const shown_page = Math.min(page, pages - 1);
  const first = shown_page * PAGE_ROWS;
  const visible = rows.slice(first, first + PAGE_ROWS);
  return (
    <section aria-label="Review every row">
      <h3>Review every row</h3>
      <p>
        {preview.ready} ready · {preview.excluded} excluded · {preview.needsReview} need review
      </p>
      <p>
        {kind === 'customers'
          ? 'A matching name does not prove identity. Skip a match or explicitly keep it as a separate customer. This never merges purchase or service history.'
          : 'Each product needs its own SKU and barcode. Skip conflicting rows or correct your source file and match it again.'}
      </p>
      <ImportProblems problems={preview.problems} />
      <label>
        <input
          type="checkbox"
          checked={only_flagged}
          onChange={(event) => {
            set_only_flagged(event.target.checked);
            set_page(0);
          }}
        />
        Show only rows needing review
      </label>
      <div className="button-row import-pages">
        <button
          type="button"
          className="button-ghost"
          disabled={shown_page === 0}
          onClick={() => set_page(shown_page - 1)}
        >
          Previous rows
        </button>
        <span>
          Rows {rows.length === 0 ? 0 : first + 1}–{first + visible.length} of {rows.length}
        </span>
        <button
          type="button"
          className="button-ghost"
          disabled={shown_page >= pages - 1}
          onClick={() => set_page(shown_page + 1)}
        >
          Next rows
        </button>
      </div>
      <ul className="import-review">
        {visible.map((row) => {
          const name = (kind === 'products' ? row.data.item : row.data.name) || '(missing name)';
          return (
            <li key={row.id} className="import-review-row" aria-label={`Row ${row.line}`}>
              <p>
                <strong>
                  Row {row.line}: {name}
                </strong>{' '}
                <span className="badge">{row_state(row, importable(row))}</span>
              </p>
              <dl>
                {specs
                  .filter((spec) => spec.key in row.data)
                  .map((spec) => (
                    <div key={spec.key}>
                      <dt>{spec.label}</dt>
                      <dd>{row.data[spec.key] || '—'}</dd>
                    </div>
                  ))}
              </dl>
              {row.errors.length + row.matches.length > 0 ? (
                <ul className="import-row-notes">
                  {[...row.errors, ...row.matches].map((note, i) => (
                    <li key={i}>{note}</li>
                  ))}
                </ul>
              ) : null}
              <label>
                <input
                  type="checkbox"
                  checked={row.skipped}
                  disabled={!editable}
                  onChange={(event) => onSkip(row.id, event.target.checked)}
                />
                Skip this row
              </label>
              {kind === 'customers' && row.matches.length > 0 && row.errors.length === 0 ? (
                <label>
                  <input
                    type="checkbox"
                    checked={row.confirmedSeparate}
                    disabled={!editable || row.skipped}
                    onChange={(event) => onSeparate(row.id, event.target.checked)}
                  />
                  I checked the match. Create a separate customer.
                </label>
              ) : null}
            </li>
          );
        })}
      </ul>
      {preview.unmapped.length > 0 ? <p>Excluded columns: {preview.unmapped.join(', ')}.</p> : null}
      <UnmappedColumns preview={preview} session={session} editable={editable} onAcknowledge={onAcknowledge} />
    </section>
  );
}

function PendingImport({ session }: { session: ImportSession }) {
  const total = session.rows?.length ?? 0;
  const confirmed = confirmed_rows(session);
  return (
    <section aria-label="Confirm the saved import">
      <h3>Confirm the saved import</h3>
      <p>
        {confirmed} of {total} {session.kind} confirmed from {session.filename}.
      </p>
      <progress aria-label="Confirmed import progress" max={total} value={confirmed} />
      <p>
        Completed batches are already available. Retry continues the original import without adding those rows twice.
        Keep this browser data until the report is complete.
      </p>
      <p>
        You can pause after the current batch, close this window, and resume from the same account and business in this
        browser. Closing the browser pauses processing.
      </p>
    </section>
  );
}
