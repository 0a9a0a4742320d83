// Record uploads: the order that keeps linked service records valid on the server, and the
// row-by-row fallback when the server refuses an overlapping appointment.
import { BookingOverlapError, type HostedSession } from '../../hosted';
import type { ModuleRecord } from '../../../data/types';
import { UPLOAD_BATCH_ROWS, upload_batch } from './tables';

export const DEPENDENCY_CYCLE_MESSAGE =
  'These new service records depend on each other. Save the original job or work order before linking its invoice. Your local records are still available.';

type Data = Record<string, unknown>;

function record_data(record: ModuleRecord): Data | null {
  try {
    const data: unknown = JSON.parse(record.data_json);
    return data !== null && typeof data === 'object' && !Array.isArray(data) ? (data as Data) : null;
  } catch {
    return null;
  }
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const identity = (workspace_id: string, module_id: string, id: string) => JSON.stringify([workspace_id, module_id, id]);

/** The records (as identities) a record needs on the server before it. */
function dependencies(record: ModuleRecord): string[] {
  const data = record_data(record);
  if (!data) return [];
  const needs: [string, string][] = [];
  const module = record.module_id;
  if (module === 'jobs' || module === 'work-orders') needs.push(['invoices', text(data.invoice_id)]);
  if (module === 'invoices' || module === 'work-orders') {
    needs.push(['jobs', text(data.source_job_id) || text(data.job_id)]);
  }
  if (module === 'invoices') needs.push(['work-orders', text(data.source_work_order_id)]);
  return needs.filter(([, id]) => id !== '').map(([m, id]) => identity(record.workspace_id, m, id));
}

/**
 * The records in waves: each wave holds every remaining record whose dependencies among this
 * upload are on the server or in an earlier wave. Records that wait on each other fail the sync.
 */
export function plan_upload_waves(uploads: readonly ModuleRecord[], remote: readonly ModuleRecord[]): ModuleRecord[][] {
  const uploading = new Set(uploads.map((r) => identity(r.workspace_id, r.module_id, r.id)));
  const on_server = new Set(remote.map((r) => identity(r.workspace_id, r.module_id, r.id)));
  const done = new Set<string>();
  let remaining = uploads.map((record) => ({
    record,
    needs: dependencies(record).filter((dep) => uploading.has(dep) && !on_server.has(dep)),
  }));
  const waves: ModuleRecord[][] = [];
  while (remaining.length > 0) {
    const ready = remaining.filter(({ needs }) => needs.every((dep) => done.has(dep)));
    if (ready.length === 0) throw new Error(DEPENDENCY_CYCLE_MESSAGE);
    waves.push(ready.map(({ record }) => record));
    for (const { record } of ready) done.add(identity(record.workspace_id, record.module_id, record.id));
    const taken = new Set(ready);
    remaining = remaining.filter((item) => !taken.has(item));
  }
  return waves;
}

export interface WaveUpload {
  /** The rows as the server now holds them (rescheduled appointments changed). */
  rows: ModuleRecord[];
  /** How many appointments were sent again as needing rescheduling. */
  rescheduled: number;
}

const UNBOOKED_STATUSES = new Set(['cancelled', 'canceled', 'needs rescheduling']);

/** 0 for rows that cannot overlap an employee's booking, 1 for booked appointments. */
function booking_rank(record: ModuleRecord): 0 | 1 {
  if (record.module_id !== 'calendar') return 0;
  const data = record_data(record) ?? {};
  if (UNBOOKED_STATUSES.has(text(data.status).trim().toLowerCase())) return 0;
  const booked = ['assigned_user_id', 'crew', 'owner'].some((field) => text(data[field]).trim() !== '');
  return booked ? 1 : 0;
}

function needing_rescheduling(record: ModuleRecord): ModuleRecord {
  const data = record_data(record) ?? {};
  const status = text(data.status).trim();
  return {
    ...record,
    data_json: JSON.stringify({
      ...data,
      status: 'Needs rescheduling',
      requested_status: status || 'Scheduled',
      booking_conflict: 'true',
    }),
  };
}

/** Sends rows one at a time, rank 0 first; an appointment refused for overlap is sent again as needing rescheduling. */
async function upload_one_by_one(rows: readonly ModuleRecord[], session: HostedSession): Promise<WaveUpload> {
  const ordered = [...rows.filter((r) => booking_rank(r) === 0), ...rows.filter((r) => booking_rank(r) === 1)];
  const sent = new Map<ModuleRecord, ModuleRecord>();
  let rescheduled = 0;
  for (const row of ordered) {
    try {
      await upload_batch('records', [row], session);
      sent.set(row, row);
    } catch (error) {
      if (!(error instanceof BookingOverlapError) || row.module_id !== 'calendar') throw error;
      const changed = needing_rescheduling(row);
      await upload_batch('records', [changed], session);
      sent.set(row, changed);
      rescheduled += 1;
    }
  }
  return { rows: rows.map((row) => sent.get(row) ?? row), rescheduled };
}

/**
 * Uploads a wave in requests of at most 500 rows; a request the server refuses for an
 * overlapping appointment is sent again row by row.
 */
export async function upload_with_booking_fallback(
  wave: readonly ModuleRecord[],
  session: HostedSession,
): Promise<WaveUpload> {
  const rows: ModuleRecord[] = [];
  let rescheduled = 0;
  for (let start = 0; start < wave.length; start += UPLOAD_BATCH_ROWS) {
    const batch = wave.slice(start, start + UPLOAD_BATCH_ROWS);
    try {
      await upload_batch('records', batch, session);
      rows.push(...batch);
    } catch (error) {
      if (!(error instanceof BookingOverlapError)) throw error;
      const one_by_one = await upload_one_by_one(batch, session);
      rows.push(...one_by_one.rows);
      rescheduled += one_by_one.rescheduled;
    }
  }
  return { rows, rescheduled };
}
