// The synchronisation loop of a signed-in tab: a pass every 4 s, a forced one every 60 s and on
// the page's requests, one pass at a time, held back while a form or dialog is open, with a
// growing pause after failures. The browser copy is replaced only by compare-and-replace
// against the copy the pass sent, so an edit made meanwhile is never overwritten.
import { LOCATION_STRUCTURE_CHANGED_EVENT } from '../../businesses/create_business';
import { CLOUD_REFRESH_EVENT } from '../../hosted/refresh';
import { current_session, session_user_id, type Session } from '../../session';
import { LOCATION_ACCESS_CHANGED_EVENT } from '../../team/use_company_identity';
import { to_json_text } from '../../../data/json';
import { report_operational_event } from '../../../telemetry/operational_events';
import {
  read_browser_snapshot,
  run_cloud_sync,
  snapshot_fingerprint,
  write_browser_snapshot,
  type DataSnapshot,
  type SyncConflict,
} from '../sync';
import { has_protected_ui } from './protected_ui';
import { download_recovery_copy } from './recovery_copy';
import {
  FORCED_SYNC_INTERVAL_MS,
  REPORTED_FAILURE_COUNT,
  SYNC_INTERVAL_MS,
  backoff_ms,
  failure_notice,
  is_pin_session_ended,
  pass_notice,
} from './sync_notices';
import { GATE_TEXTS } from './texts';

export const RETRY_SYNC_EVENT = 'ostrabel:retry-sync';

export interface Holder<T> {
  current: T;
}

export interface SyncLoopHooks {
  notice(text: string): void;
  /** The "Waiting to sync" text; "" hides it. */
  waiting(text: string): void;
  /** The browser copy was replaced: the screens read their data again. */
  replaced(): void;
  pin_session_ended(): void;
}

export const SYNC_FAILURE_EVENT = {
  eventType: 'recovery_needed',
  feature: 'cloud-sync',
  severity: 'error',
  errorCode: 'SYNC_RETRIES_EXHAUSTED',
} as const;

/**
 * Downloads the versions a merge set aside (once per distinct set), before the browser copy is
 * replaced; the import-reversal ones have their own correction copies.
 */
export function keep_conflict_copy(conflicts: readonly SyncConflict[], last_kept: Holder<string>): void {
  const plain = conflicts.filter((conflict) => !conflict.reason);
  if (plain.length === 0) return;
  const text = JSON.stringify(plain);
  if (text === last_kept.current) return;
  download_recovery_copy('sync-conflicts', plain);
  last_kept.current = text;
}

/**
 * Whether the browser copy changed after the pass read it: another content, or records stored
 * otherwise than they were read (reordered, or touched in `updated_at` alone), which the
 * compare-and-replace of the records would refuse.
 */
function changed_since(sent: DataSnapshot, sent_print: string, now: DataSnapshot): boolean {
  return snapshot_fingerprint(now) !== sent_print || to_json_text(now.records) !== to_json_text(sent.records);
}

export class CloudSyncLoop {
  private stopped = true;
  private signing_out = false;
  private in_flight: Promise<void> | null = null;
  private failures = 0;
  private not_before = 0;
  private pending_force = false;
  /** A pass was asked for while another ran: a forced one follows as soon as it ends. */
  private asked_meanwhile = false;
  /** The browser copy was replaced while a form was open: the screens read again once it closes. */
  private pending_reread = false;
  private readonly timers: ReturnType<typeof setInterval>[] = [];
  private readonly last_conflicts: Holder<string> = { current: '' };

  constructor(
    private readonly session: Holder<Session>,
    private readonly baseline: Holder<DataSnapshot | null>,
    private readonly hooks: SyncLoopHooks,
  ) {}

  private readonly forced_trigger = () => {
    if (this.signing_out) return;
    this.not_before = 0;
    if (this.in_flight) {
      // The pass running may have read the cloud, or the browser copy, before what was asked for.
      this.pending_force = true;
      this.asked_meanwhile = true;
      return;
    }
    void this.pass(true);
  };

  private readonly went_offline = () => this.hooks.waiting(GATE_TEXTS.offline);

  start(): void {
    if (!this.stopped) return;
    this.stopped = false;
    // One clock for both rhythms: two timers due at the same moment would let the ordinary pass
    // take the turn of the forced one, which would then never run.
    let ticks = 0;
    const forced_every = FORCED_SYNC_INTERVAL_MS / SYNC_INTERVAL_MS;
    this.timers.push(
      setInterval(() => {
        ticks += 1;
        void this.pass(ticks % forced_every === 0);
      }, SYNC_INTERVAL_MS),
    );
    for (const name of [RETRY_SYNC_EVENT, LOCATION_STRUCTURE_CHANGED_EVENT, CLOUD_REFRESH_EVENT, 'focus', 'online'])
      window.addEventListener(name, this.forced_trigger);
    window.addEventListener('offline', this.went_offline);
  }

  stop(): void {
    this.stopped = true;
    this.timers.splice(0).forEach(clearInterval);
    for (const name of [RETRY_SYNC_EVENT, LOCATION_STRUCTURE_CHANGED_EVENT, CLOUD_REFRESH_EVENT, 'focus', 'online'])
      window.removeEventListener(name, this.forced_trigger);
    window.removeEventListener('offline', this.went_offline);
  }

  /** Holds every later pass back and answers once the pass in flight (if any) has ended. */
  async begin_sign_out(): Promise<void> {
    this.signing_out = true;
    await this.in_flight;
  }

  /** Sign-out did not go ahead: the loop goes on. */
  cancel_sign_out(): void {
    this.signing_out = false;
  }

  /** Runs one pass unless one runs already or the loop is held back; answers when it ends. */
  pass(forced: boolean): Promise<void> {
    if (this.stopped || this.signing_out || this.in_flight) return Promise.resolve();
    if (Date.now() < this.not_before) return Promise.resolve();
    if (typeof navigator !== 'undefined' && navigator.onLine === false) {
      this.hooks.waiting(GATE_TEXTS.offline);
      return Promise.resolve();
    }
    const force = forced || this.pending_force;
    if (has_protected_ui(document)) {
      this.pending_force = force;
      return Promise.resolve();
    }
    if (this.pending_reread) {
      this.pending_reread = false;
      this.hooks.replaced();
      this.hooks.notice(GATE_TEXTS.newerLoaded);
    }
    const baseline = this.baseline.current;
    if (!baseline) return Promise.resolve();
    this.pending_force = false;
    const run = this.run(force, baseline).finally(() => {
      this.in_flight = null;
      if (!this.asked_meanwhile) return;
      this.asked_meanwhile = false;
      void this.pass(false);
    });
    this.in_flight = run;
    return run;
  }

  private interrupted(user_id: string, now: Session | null): boolean {
    return this.stopped || this.signing_out || session_user_id(now) !== user_id;
  }

  private async run(forced: boolean, baseline: DataSnapshot): Promise<void> {
    const session = this.session.current;
    const user_id = session_user_id(session);
    try {
      const sent = await read_browser_snapshot();
      const sent_print = snapshot_fingerprint(sent);
      const sent_changes = sent_print !== snapshot_fingerprint(baseline);
      if (!forced && !sent_changes) return;
      const result = await run_cloud_sync(sent, session, baseline);
      if (this.interrupted(user_id, await current_session())) return;
      this.failures = 0;
      this.not_before = 0;
      this.hooks.waiting('');
      const brought_changes = snapshot_fingerprint(result.snapshot) !== sent_print;
      keep_conflict_copy(result.conflicts, this.last_conflicts);
      if (brought_changes) {
        if (changed_since(sent, sent_print, await read_browser_snapshot()) || has_protected_ui(document)) {
          this.pending_force = true;
          this.hooks.notice(GATE_TEXTS.formOpen);
          return;
        }
      }
      window.dispatchEvent(new Event(LOCATION_ACCESS_CHANGED_EVENT));
      if (brought_changes) {
        await write_browser_snapshot(result.snapshot, sent);
        // A form opened while the copy was written stays as it is: reading the screens again now
        // would close it under the person's hands.
        if (has_protected_ui(document)) {
          this.baseline.current = result.snapshot;
          this.pending_reread = true;
          this.hooks.notice(GATE_TEXTS.formOpen);
          return;
        }
        this.hooks.replaced();
      }
      this.baseline.current = result.snapshot;
      const notice = pass_notice({ result, forced, brought_changes, sent_changes });
      if (notice) this.hooks.notice(notice);
    } catch (error) {
      if (this.stopped) return;
      this.failed(error);
    }
  }

  private failed(error: unknown): void {
    if (is_pin_session_ended(error)) {
      this.hooks.pin_session_ended();
      return;
    }
    this.failures += 1;
    this.not_before = Date.now() + backoff_ms(this.failures);
    this.hooks.waiting(GATE_TEXTS.waiting);
    if (this.failures === REPORTED_FAILURE_COUNT) void report_operational_event({ ...SYNC_FAILURE_EVENT });
    this.hooks.notice(failure_notice(error));
  }
}
