// "Correct an import": the owner reviews each saved batch of an import against the hosted
// backend, then reverses a batch nobody has used yet or records a reviewed correction plan.
// The request is kept in the import journal before it is sent, so a lost answer is recovered by
// sending the same request again; the panel locks itself when the signed-in account changes.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ImportKind } from '../engine/field_specs';
import { read_import_session, write_import_session } from '../journal/import_journal';
import {
  MAX_REASON,
  confirmed_outcome,
  correction_review_csv,
  new_correction,
  parse_batches,
  parse_preview,
  parse_saved_correction,
  type BatchPreview,
  type CorrectionAction,
  type CorrectionOutcome,
  type SavedBatch,
  type SavedCorrection,
} from './correction_model';

export const SESSION_STORAGE_KEY = 'lindenvale.supabase.session';
export const PANEL_CHANGED_MESSAGE = 'The selected account or business changed. Reopen the import review.';
const READ_FAILED = 'Could not read the saved correction.';
const ACTION_FAILED = 'Could not confirm the request. Retry the saved correction.';
export const REVIEW_CSV_NAME = 'ostrabel-import-correction-review.csv';

const SENT_NOTICES: Record<CorrectionOutcome, string> = {
  cancelled: 'The unconfirmed request was cancelled. Refresh the review and choose the correction you need.',
  reversed:
    'Batch reversed. The original import receipt, opening-stock movements, correction movements and review remain in the audit history.',
  recorded: 'Correction review recorded. Apply the reviewed changes in Customers or Inventory.',
};
const CANCEL_NOTICES: Record<CorrectionOutcome, string> = {
  cancelled: 'The unconfirmed request was cancelled. You can now review the batch again.',
  reversed: 'The original reversal already completed; its result is now recovered.',
  recorded: 'The original correction review already completed; its result is now recovered.',
};
const STEPS = [
  'Download the review and compare the listed records with your original file.',
  'For customer details, open Customers and edit the existing record after checking identity and linked history.',
  'For product details, open Inventory. Count actual stock and use a stock correction with a reason for quantity changes.',
  'Keep posted sales, invoices and supplier history. Correct payments or returns through the original transaction.',
  'Describe the exact changes and record this review before applying them. A review note does not change records, stock or payments.',
];
const STATUS_WORDS = { safe: 'Eligible', reversed: 'Reversed', review: 'Review required' } as const;
const EVENT_WORDS: Record<string, string> = {
  reverse: 'Reversal',
  cancel: 'Cancelled request',
  correction_review: 'Correction review',
};

export interface ImportRecoveryPanelProps {
  /** The journal key of the saved correction request. */
  journalKey: string;
  kind: ImportKind;
  /** Sends one import recovery action. */
  command: (action: string, payload: unknown) => Promise<unknown>;
  /** Fails unless the signed-in user is still the one this import belongs to. */
  authorise: () => Promise<void>;
  download: (text: string, fileName: string, type: string) => void;
  disabled: boolean;
}

const message_of = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const local_time = (iso: string) => {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString();
};

export function ImportRecoveryPanel(props: ImportRecoveryPanelProps) {
  const { journalKey, kind, command, authorise, download, disabled } = props;
  const [checking, set_checking] = useState(true);
  const [locked, set_locked] = useState('');
  const [saved, set_saved] = useState<SavedCorrection | null>(null);
  const [batches, set_batches] = useState<SavedBatch[] | null>(null);
  const [batch_id, set_batch_id] = useState('');
  const [preview, set_preview] = useState<BatchPreview | null>(null);
  const [reason, set_reason] = useState('');
  const [confirmed, set_confirmed] = useState(false);
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState('');
  const [notice, set_notice] = useState('');
  const generation = useRef(0);
  const expected = useRef<string | null>(null);
  const busy_ref = useRef(false);
  const authorise_ref = useRef(authorise);
  authorise_ref.current = authorise;

  const clear = useCallback(() => {
    set_saved(null);
    set_batches(null);
    set_batch_id('');
    set_preview(null);
    set_reason('');
    set_confirmed(false);
    set_error('');
    set_notice('');
  }, []);

  const lock = useCallback(
    (message: string) => {
      generation.current += 1;
      clear();
      set_checking(false);
      set_locked(message);
    },
    [clear],
  );

  useEffect(() => {
    generation.current += 1;
    const opened = generation.current;
    clear();
    set_locked('');
    set_checking(true);
    void (async () => {
      await authorise_ref.current();
      const text = await read_import_session(journalKey);
      await authorise_ref.current();
      const request = parse_saved_correction(text);
      if (opened !== generation.current) return;
      expected.current = text;
      set_saved(request);
      if (request) {
        set_batch_id(request.payload.batch_id);
        set_reason(request.payload.reason);
      }
      set_checking(false);
    })().catch((failure: unknown) => {
      if (opened === generation.current) lock(message_of(failure, READ_FAILED));
    });
    const on_storage = (event: StorageEvent) => {
      if (event.key === SESSION_STORAGE_KEY || event.key === null) lock(PANEL_CHANGED_MESSAGE);
    };
    window.addEventListener('storage', on_storage);
    return () => {
      generation.current += 1;
      window.removeEventListener('storage', on_storage);
    };
  }, [journalKey, clear, lock]);

  /** Checks the user, then that nothing changed since the action began. */
  const still = async (started: number) => {
    try {
      await authorise_ref.current();
    } catch (failure) {
      lock(message_of(failure, PANEL_CHANGED_MESSAGE));
      throw failure;
    }
    if (started !== generation.current) throw new Error(PANEL_CHANGED_MESSAGE);
  };

  const call = async (started: number, action: string, payload: unknown) => {
    await still(started);
    const reply = await command(action, payload);
    await still(started);
    return reply;
  };

  const save_request = async (started: number, text: string) => {
    await still(started);
    await write_import_session(journalKey, expected.current, text);
    expected.current = text;
  };

  const run = async (work: (started: number) => Promise<void>) => {
    if (busy_ref.current || locked || disabled || checking) return;
    busy_ref.current = true;
    set_busy(true);
    set_error('');
    set_notice('');
    const started = generation.current;
    try {
      await work(started);
    } catch (failure) {
      if (started === generation.current) set_error(message_of(failure, ACTION_FAILED));
    } finally {
      busy_ref.current = false;
      set_busy(false);
    }
  };

  const load_preview = async (started: number, batch: string) => {
    const next = parse_preview(await call(started, 'preview', { batch_id: batch }), batch);
    if (started === generation.current) set_preview(next);
  };

  const list = () =>
    run(async (started) => {
      const all = parse_batches(await call(started, 'list', {}));
      set_batches(all.filter((batch) => batch.kind === kind));
    });

  const check = () => run((started) => load_preview(started, batch_id));

  const finish = async (started: number, request: SavedCorrection, notice_text: string) => {
    await save_request(started, 'null');
    set_saved(null);
    set_reason('');
    set_confirmed(false);
    set_notice(notice_text);
    await load_preview(started, request.payload.batch_id);
  };

  const send = (action: CorrectionAction) =>
    run(async (started) => {
      let request = saved;
      if (!request) {
        request = new_correction(action, batch_id, reason, confirmed);
        await save_request(started, JSON.stringify(request));
        set_saved(request);
      }
      const reply = await call(started, request.action, request.payload);
      const outcome = confirmed_outcome(reply, request);
      const message =
        outcome === 'recorded' && typeof (reply as { message?: unknown }).message === 'string'
          ? (reply as { message: string }).message.trim() || SENT_NOTICES.recorded
          : SENT_NOTICES[outcome];
      await finish(started, request, message);
    });

  const cancel = () =>
    run(async (started) => {
      if (!saved) return;
      const reply = await call(started, 'cancel', { ...saved.payload, original_action: saved.action });
      await finish(started, saved, CANCEL_NOTICES[confirmed_outcome(reply, saved)]);
    });

  const download_review = () =>
    run(async (started) => {
      if (!preview) return;
      await still(started);
      download(correction_review_csv(preview), REVIEW_CSV_NAME, 'text/csv;charset=utf-8');
    });

  const idle = !busy && !locked && !disabled && !checking;
  const ready_to_send = idle && confirmed && reason.trim().length >= 10;
  const choose_batch = (value: string) => {
    set_batch_id(value);
    set_preview(null);
    set_confirmed(false);
  };

  return (
    <section className="import-recovery card stack" aria-label="Correct an import">
      <h3>Correct an import</h3>
      {checking ? <p className="status-text">Checking saved corrections…</p> : null}
      {locked ? (
        <p className="alert" role="alert">
          {locked}
        </p>
      ) : null}
      {error ? (
        <p className="alert" role="alert">
          {error}
        </p>
      ) : null}
      {notice ? <p role="status">{notice}</p> : null}
      {saved ? (
        <p className="alert alert-warning">
          A correction request is awaiting confirmation. Retry this exact request to recover its result before starting
          another.
        </p>
      ) : checking ? null : (
        <button type="button" className="button-ghost" disabled={!idle} onClick={() => void list()}>
          {batches ? 'Refresh saved batches' : 'Review saved imports / corrections'}
        </button>
      )}
      {!saved && batches ? (
        batches.length === 0 ? (
          <p>No saved {kind} import batches found.</p>
        ) : (
          <div className="button-row">
            <label>
              Import batch
              <select value={batch_id} disabled={!idle} onChange={(event) => choose_batch(event.target.value)}>
                <option value="">Choose a saved batch</option>
                {batches.map((batch) => (
                  <option key={batch.batch_id} value={batch.batch_id}>
                    {`${batch.count} ${batch.kind} · ${batch.batch_id}`}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" className="button-ghost" disabled={!idle || !batch_id} onClick={() => void check()}>
              Check records and activity
            </button>
          </div>
        )
      ) : null}
      {preview ? <PreviewView preview={preview} canDownload={idle} onDownload={() => void download_review()} /> : null}
      {(preview && !preview.reversed) || saved ? (
        <div className="stack">
          <label>
            Reason and reviewed correction plan
            <textarea
              value={reason}
              maxLength={MAX_REASON}
              readOnly={Boolean(saved)}
              disabled={!idle && !saved}
              onChange={(event) => set_reason(event.target.value)}
            />
          </label>
          {saved ? null : (
            <label className="checkbox">
              <input
                type="checkbox"
                checked={confirmed}
                disabled={!idle}
                onChange={(event) => set_confirmed(event.target.checked)}
              />
              I reviewed every record and understand the selected action. Reversal removes the unused imported records
              and offsets their opening stock.
            </label>
          )}
          <div className="button-row">
            {saved ? (
              <>
                <button
                  type="button"
                  className="button-primary"
                  disabled={!idle}
                  onClick={() => void send(saved.action)}
                >
                  Retry saved correction
                </button>
                <button type="button" className="button-ghost" disabled={!idle} onClick={() => void cancel()}>
                  Cancel unconfirmed request and refresh
                </button>
              </>
            ) : (
              <>
                <button
                  type="button"
                  className="button-secondary"
                  disabled={!ready_to_send}
                  onClick={() => void send('correction_review')}
                >
                  Record correction review
                </button>
                <button
                  type="button"
                  className="button-primary"
                  disabled={!ready_to_send || !preview?.can_reverse}
                  onClick={() => void send('reverse')}
                >
                  Reverse this unused batch
                </button>
              </>
            )}
          </div>
        </div>
      ) : null}
    </section>
  );
}

function PreviewView(props: { preview: BatchPreview; canDownload: boolean; onDownload: () => void }) {
  const { preview } = props;
  return (
    <div className="stack">
      <p>
        {preview.reversed
          ? 'This batch has already been reversed.'
          : preview.can_reverse
            ? 'Every record in this batch is currently eligible for reversal.'
            : 'This batch needs a reviewed correction. Automatic reversal is blocked.'}
      </p>
      <button type="button" className="button-ghost" disabled={!props.canDownload} onClick={props.onDownload}>
        Download correction review
      </button>
      <ul className="import-recovery-rows">
        {preview.rows.map((row) => (
          <li key={row.id}>
            <strong>{row.name}</strong> — {STATUS_WORDS[row.status]}
            {row.reasons.length > 0 ? <span> {row.reasons.join(' ')}</span> : null}
            <span className="muted"> Record: {row.id}</span>
          </li>
        ))}
      </ul>
      {preview.reversed ? null : (
        <ol>
          {STEPS.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      )}
      {preview.events.length > 0 ? (
        <div>
          <h4>Recorded reviews and reversals</h4>
          <ul>
            {preview.events.map((event) => (
              <li key={event.id}>
                {[EVENT_WORDS[event.action] ?? 'Correction review', local_time(event.created_at), event.reason].join(
                  ' · ',
                )}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
    </div>
  );
}
