// Sales Intelligence: a local score for every active lead or deal, the texts that explain it,
// and the queue of what should move next. Pure; "now" is passed in. Nothing here writes.
import { normalize_pipeline_stage } from '../../data/catalogue';
import type { ModuleRecord, RecordData } from '../../data/types';
import { read_books_money } from '../../finance/money_readers';
import { DAY_MS, calendar_day_offset, corrective_day, day_of, first_field, remembered } from '../dashboard/readings';

/** A record of the page with its data read once. */
export interface SalesItem {
  record: ModuleRecord;
  data: RecordData;
}

export type SalesLevel = 'urgent' | 'attention' | 'opportunity';

/** What holds for one active record; the first that holds names its texts. */
export interface SalesFlags {
  followUpOverdue: boolean;
  closePassed: boolean;
  stale: boolean;
  closesSoon: boolean;
  highValue: boolean;
  daysSinceUpdate: number;
  /** Calendar days from today to the close date; null without a readable close date. */
  closeDays: number | null;
}

export interface SalesSignalText {
  label: string;
  detail: string;
  nextAction: string;
}

export interface SalesSignal extends SalesSignalText {
  item: SalesItem;
  score: number;
  level: SalesLevel;
  /** The normalised stage label. */
  stage: string;
  /** The amount, 0 when missing. */
  value: number;
  daysSinceUpdate: number;
  flags: SalesFlags;
}

export interface SalesSnapshot {
  activeCount: number;
  activeValue: number;
  needsAttention: number;
  staleCount: number;
  overdueFollowUps: number;
  closingSoon: number;
  /** The priority queue: the first six signals. */
  signals: SalesSignal[];
}

export const QUEUE_SIZE = 6;

const CLOSED_STAGES = new Set(['won', 'lost', 'closed', 'cancelled', 'canceled', 'complete', 'completed']);

/** A sales amount: "$" and "," dropped, not finite or below 0 reads 0 ("$1,250" is 1250). */
export const sales_amount = read_books_money;

/** The title of a lead or deal: its `record`, else `lead`, else `name`. */
export function sales_title(data: RecordData): string {
  return first_field(data, 'record', 'lead', 'name');
}

/**
 * The normalised stage of a record (from `stage`, else `status`), for many records of one
 * business: its stage texts repeat, and normalising one is not cheap, so each is done once.
 */
export function sales_stage_reader(industry: string): (data: RecordData) => string {
  const normalised = remembered((stage) => normalize_pipeline_stage(industry, stage));
  return (data) => normalised(first_field(data, 'stage', 'status'));
}

export function is_active_stage(stage: string): boolean {
  return !CLOSED_STAGES.has(stage.trim().toLowerCase());
}

/** The record's amount: `value`, else `amount`, else `estimate`. */
export function sales_value(data: RecordData): number {
  return sales_amount(first_field(data, 'value', 'amount', 'estimate'));
}

/** The follow-up day (`next_follow_up`, else `follow_up`, else `follow_up_date`), or null. */
export function follow_up_day(
  data: RecordData,
  read_day: (text: string) => number | null = corrective_day,
): number | null {
  return read_day(first_field(data, 'next_follow_up', 'follow_up', 'follow_up_date'));
}

/** The close day (`close_date`, else `closing`, else `expected_close`), or null. */
export function close_day(data: RecordData, read_day: (text: string) => number | null = corrective_day): number | null {
  return read_day(first_field(data, 'close_date', 'closing', 'expected_close'));
}

function median(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function whole_days_since(stamp: string, now: number): number {
  const moment = Date.parse(stamp);
  if (!Number.isFinite(moment)) return 0;
  return Math.max(0, Math.floor((now - moment) / DAY_MS));
}

/** The label, detail and next action of the first flag that holds. */
export function sales_signal_text(flags: SalesFlags): SalesSignalText {
  if (flags.followUpOverdue) {
    return {
      label: 'Follow-up overdue',
      detail: 'The recorded follow-up date has passed.',
      nextAction: 'Follow up today',
    };
  }
  if (flags.closePassed) {
    return {
      label: 'Close date passed',
      detail: 'The expected close date has passed without a closed stage.',
      nextAction: 'Reconfirm timing',
    };
  }
  if (flags.stale) {
    return {
      label: 'Stalled opportunity',
      detail: `No record activity for ${flags.daysSinceUpdate} days.`,
      nextAction: 'Re-engage customer',
    };
  }
  if (flags.closesSoon) {
    const days = flags.closeDays ?? 0;
    return {
      label: 'Closing soon',
      detail:
        days === 0 ? 'Expected close date is today.' : `Expected close is in ${days} ${days === 1 ? 'day' : 'days'}.`,
      nextAction: 'Confirm next step',
    };
  }
  if (flags.highValue) {
    return {
      label: 'High-value opportunity',
      detail: 'This opportunity is at or above the current pipeline median value.',
      nextAction: 'Protect the next step',
    };
  }
  return {
    label: 'Keep moving',
    detail: 'No immediate sales risk detected from the local record.',
    nextAction: 'Advance to next stage',
  };
}

export function sales_level(score: number): SalesLevel {
  if (score >= 70) return 'urgent';
  if (score >= 45) return 'attention';
  return 'opportunity';
}

function signal_order(a: SalesSignal, b: SalesSignal): number {
  return b.score - a.score || b.value - a.value || b.daysSinceUpdate - a.daysSinceUpdate;
}

/** Every active record ranked, most pressing first. */
export function ranked_sales_signals(
  items: readonly SalesItem[],
  industry: string,
  stage_labels: readonly string[],
  now: Date = new Date(),
): SalesSignal[] {
  const moment = now.getTime();
  const today = day_of(moment);
  const stage_of = sales_stage_reader(industry);
  const read_day = remembered(corrective_day);
  const active = items
    .map((item) => ({ item, stage: stage_of(item.data) }))
    .filter((entry) => is_active_stage(entry.stage));
  const positive = active.map((entry) => sales_value(entry.item.data)).filter((value) => value > 0);
  const middle = median(positive);
  const folded_labels = stage_labels.map((label) => label.trim().toLowerCase());
  const signals = active.map(({ item, stage }): SalesSignal => {
    const value = sales_value(item.data);
    const days = whole_days_since(item.record.updated_at || item.record.created_at, moment);
    const follow_up = follow_up_day(item.data, read_day);
    const close = close_day(item.data, read_day);
    const close_days = close === null ? null : calendar_day_offset(today, close);
    const flags: SalesFlags = {
      followUpOverdue: follow_up !== null && follow_up < today,
      closePassed: close !== null && close < today,
      stale: days >= 7,
      closesSoon: close_days !== null && close_days >= 0 && close_days <= 7,
      highValue: value > 0 && middle > 0 && value >= middle && positive.length >= 2,
      daysSinceUpdate: days,
      closeDays: close_days,
    };
    const index = folded_labels.indexOf(stage.trim().toLowerCase());
    const position = stage_labels.length > 1 ? Math.max(0, index) / (stage_labels.length - 1) : 0;
    let score = 18;
    if (flags.followUpOverdue) score += 35;
    if (flags.closePassed) score += 30;
    if (days >= 14) score += 30;
    else if (days >= 7) score += 20;
    else if (days >= 3) score += 10;
    if (flags.closesSoon) score += 20;
    if (flags.highValue) score += 15;
    if (position >= 0.6) score += 10;
    score = Math.min(100, score);
    return {
      item,
      score,
      level: sales_level(score),
      ...sales_signal_text(flags),
      stage,
      value,
      daysSinceUpdate: days,
      flags,
    };
  });
  return signals.sort(signal_order);
}

/** The snapshot of the Sales Intelligence panel over all records of the module. */
export function sales_intelligence(
  items: readonly SalesItem[],
  industry: string,
  stage_labels: readonly string[],
  now: Date = new Date(),
): SalesSnapshot {
  const ranked = ranked_sales_signals(items, industry, stage_labels, now);
  let active_value = 0;
  let needs_attention = 0;
  let stale = 0;
  let overdue = 0;
  let closing = 0;
  for (const signal of ranked) {
    active_value += signal.value;
    if (signal.level !== 'opportunity') needs_attention += 1;
    if (signal.flags.stale) stale += 1;
    if (signal.flags.followUpOverdue) overdue += 1;
    if (signal.flags.closesSoon) closing += 1;
  }
  return {
    activeCount: ranked.length,
    activeValue: active_value,
    needsAttention: needs_attention,
    staleCount: stale,
    overdueFollowUps: overdue,
    closingSoon: closing,
    signals: ranked.slice(0, QUEUE_SIZE),
  };
}
