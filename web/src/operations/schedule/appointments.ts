// The rules of an appointment: its times, its place in the day's route, crew overlaps and
// the booking check before a save, its link to a work order and the customer confirmation.
import type { RecordData } from '../../data/types';

/** A stored appointment: its record id and its data. */
export interface Appointment {
  readonly id: string;
  readonly data: RecordData;
}

export interface TimeRange {
  start: number;
  end: number;
}

export interface CrewOverlap {
  first_id: string;
  second_id: string;
  date: string;
  crew: string;
}

export const APPOINTMENT_STATUSES = [
  'Scheduled',
  'Confirmed',
  'En route',
  'In progress',
  'Completed',
  'Cancelled',
  'Needs rescheduling',
] as const;

export const NEEDS_RESCHEDULING = 'Needs rescheduling';
export const DRAFT_APPOINTMENT_ID = '__draft__';

export function field(data: RecordData, key: string): string {
  const value = data[key];
  return typeof value === 'string' ? value : '';
}

function first_filled(...values: string[]): string {
  return values.find((value) => value.trim() !== '') ?? '';
}

export function folded_status(data: RecordData): string {
  return field(data, 'status').trim().toLowerCase();
}

const EXCLUDED = new Set(['cancelled', 'canceled', 'needs rescheduling']);

/** Cancelled work and slots that need rescheduling take no crew time and make no route stop. */
export function is_excluded_status(data: RecordData): boolean {
  return EXCLUDED.has(folded_status(data));
}

/** Minutes after midnight of "H:MM" or "HH:MM"; null for anything else. */
export function parse_time_minutes(text: string): number | null {
  const match = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(text);
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 23 || minutes > 59) return null;
  return hours * 60 + minutes;
}

/** The start as written: `start_time`, else the older `time`. */
export function start_text(data: RecordData): string {
  return first_filled(field(data, 'start_time'), field(data, 'time'));
}

/** Start and end in minutes; an end that is missing or not after the start means one hour. */
export function appointment_time_range(data: RecordData): TimeRange | null {
  const start = parse_time_minutes(start_text(data));
  if (start === null) return null;
  const end = parse_time_minutes(field(data, 'end_time'));
  return { start, end: end !== null && end > start ? end : start + 60 };
}

/** Whether a text is a real calendar day written `YYYY-MM-DD`. */
export function is_calendar_date(text: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const probe = new Date(year, month - 1, day);
  return probe.getFullYear() === year && probe.getMonth() === month - 1 && probe.getDate() === day;
}

/** The local moment of the start, or null without a real date and a readable start. */
export function appointment_start(data: RecordData): Date | null {
  const date = field(data, 'date');
  const minutes = parse_time_minutes(start_text(data));
  if (minutes === null || !is_calendar_date(date)) return null;
  const [year, month, day] = date.split('-').map(Number);
  return new Date(year, month - 1, day, Math.floor(minutes / 60), minutes % 60);
}

function route_position(data: RecordData): number | null {
  const text = field(data, 'route_order').trim();
  if (text === '') return null;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : null;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

/** Ordered stops first, then by start time (no start last), then by title. */
export function sort_by_route_order<T extends Appointment>(appointments: readonly T[]): T[] {
  const keyed = appointments.map((item) => ({
    item,
    order: route_position(item.data),
    start: parse_time_minutes(start_text(item.data)),
    title: field(item.data, 'event'),
  }));
  keyed.sort((a, b) => {
    if (a.order !== null || b.order !== null) {
      if (a.order === null) return 1;
      if (b.order === null) return -1;
      if (a.order !== b.order) return a.order - b.order;
    }
    if (a.start !== b.start) {
      if (a.start === null) return 1;
      if (b.start === null) return -1;
      return a.start - b.start;
    }
    return collator.compare(a.title, b.title);
  });
  return keyed.map((entry) => entry.item);
}

/** The assignee as text: `crew`, else `owner`. */
export function crew_text(data: RecordData): string {
  return first_filled(field(data, 'crew'), field(data, 'owner'));
}

export function crew_key(data: RecordData): string {
  return crew_text(data).trim().toLowerCase();
}

interface Slot {
  index: number;
  id: string;
  date: string;
  crew: string;
  key: string;
  user: string;
  range: TimeRange;
}

function slot_of(appointment: Appointment, index: number): Slot | null {
  const { data } = appointment;
  if (is_excluded_status(data)) return null;
  const range = appointment_time_range(data);
  if (!range) return null;
  return {
    index,
    id: appointment.id,
    date: field(data, 'date'),
    crew: crew_text(data),
    key: crew_key(data),
    user: field(data, 'assigned_user_id'),
    range,
  };
}

// The earlier of a pair needs a date and a crew; both must be the same assignee on that date
// (the member ids decide when both have one) and each must start before the other ends.
function slots_overlap(earlier: Slot, later: Slot): boolean {
  if (earlier.date === '' || earlier.key === '' || earlier.date !== later.date) return false;
  const same = earlier.user !== '' && later.user !== '' ? earlier.user === later.user : earlier.key === later.key;
  return same && earlier.range.start < later.range.end && later.range.start < earlier.range.end;
}

/**
 * Every overlapping pair, earlier first in the order given. Only appointments of the same date
 * and assignee are compared: a day of one crew is a small group however large the schedule.
 */
export function find_crew_overlaps(appointments: readonly Appointment[]): CrewOverlap[] {
  // Each slot sits in the group of its member id and in the group of its crew text (per date);
  // groups keep the order of the list, and each slot knows its place in both.
  const groups = new Map<string, Slot[]>();
  const join = (key: string, slot: Slot): number => {
    let group = groups.get(key);
    if (!group) groups.set(key, (group = []));
    group.push(slot);
    return group.length - 1;
  };
  const placed: { slot: Slot; by_user: [Slot[], number] | null; by_crew: [Slot[], number] | null }[] = [];
  appointments.forEach((appointment, index) => {
    const slot = slot_of(appointment, index);
    if (!slot || slot.date === '') return;
    const user_key = `${slot.date}\u0000u\u0000${slot.user}`;
    const crew_group = `${slot.date}\u0000c\u0000${slot.key}`;
    const by_user = slot.user === '' ? null : join(user_key, slot);
    const by_crew = slot.key === '' ? null : join(crew_group, slot);
    placed.push({
      slot,
      by_user: by_user === null ? null : [groups.get(user_key) as Slot[], by_user],
      by_crew: by_crew === null ? null : [groups.get(crew_group) as Slot[], by_crew],
    });
  });
  const pairs: CrewOverlap[] = [];
  for (const { slot: earlier, by_user, by_crew } of placed) {
    if (earlier.key === '') continue;
    // The later partners from both groups, merged in list order without repeats.
    const users = by_user ? by_user[0] : [];
    const crews = by_crew ? by_crew[0] : [];
    let u = by_user ? by_user[1] + 1 : 0;
    let c = by_crew ? by_crew[1] + 1 : 0;
    while (u < users.length || c < crews.length) {
      let later: Slot;
      if (c >= crews.length || (u < users.length && users[u].index < crews[c].index)) later = users[u++];
      else if (u >= users.length || crews[c].index < users[u].index) later = crews[c++];
      else {
        later = users[u++];
        c += 1;
      }
      if (slots_overlap(earlier, later)) {
        pairs.push({ first_id: earlier.id, second_id: later.id, date: earlier.date, crew: earlier.crew });
      }
    }
  }
  return pairs;
}

/** Whether a draft names someone: a team member or a crew text. */
function is_assigned(data: RecordData): boolean {
  return field(data, 'assigned_user_id').trim() !== '' || crew_key(data) !== '';
}

/** The stored appointment that the draft would double-book, or null. */
export function find_booking_conflict(
  appointments: readonly Appointment[],
  draft: RecordData,
  draft_id: string | null,
): Appointment | null {
  if (!is_assigned(draft) || is_excluded_status(draft)) return null;
  const own_id = draft_id ?? DRAFT_APPOINTMENT_ID;
  const others = appointments.filter((appointment) => appointment.id !== own_id);
  const later = slot_of({ id: own_id, data: draft }, others.length);
  if (!later) return null;
  for (let index = 0; index < others.length; index += 1) {
    const earlier = slot_of(others[index], index);
    if (earlier && slots_overlap(earlier, later)) return others[index];
  }
  return null;
}

/** The title of an appointment in messages. */
export function appointment_title(data: RecordData): string {
  return (
    first_filled(field(data, 'event'), field(data, 'job'), field(data, 'number'), field(data, 'related_to')) ||
    'Scheduled work'
  );
}

/** "<start>–<end>", the start alone, or "Time not set". */
export function time_label(data: RecordData): string {
  const start = start_text(data).trim();
  const end = field(data, 'end_time').trim();
  if (start === '') return 'Time not set';
  return end === '' ? start : `${start}–${end}`;
}

export function booking_conflict_message(other: RecordData): string {
  return (
    `This employee already has “${appointment_title(other)}” at ${time_label(other)}. ` +
    'Choose another employee or time, or cancel the other appointment first.'
  );
}

const LINKED_DEFAULTS = ['event', 'related_to', 'customer', 'address', 'crew', 'notes'] as const;

/** The appointment linked to a work order (its blanks filled from the order's defaults), or unlinked. */
export function link_work_order_to_appointment(
  data: RecordData,
  work_order_id: string,
  defaults: RecordData,
): RecordData {
  const next: RecordData = { ...data };
  if (work_order_id !== '') {
    for (const key of LINKED_DEFAULTS) {
      const current = key === 'crew' ? crew_text(data) : field(data, key);
      const fallback = field(defaults, key);
      if (current.trim() === '' && fallback !== '') next[key] = fallback;
    }
    next.job_id = field(defaults, 'job_id');
  } else if (field(data, 'work_order_id') !== '') {
    next.job_id = '';
  }
  next.work_order_id = work_order_id;
  return next;
}

export interface ConfirmationMail {
  subject: string;
  body: string;
  email: string;
  /** The `mailto:` link; null without a valid address. */
  link: string | null;
}

const EMAIL_PART = '[^\\s@,;<>?&#]+';
const EMAIL_FORM = new RegExp(`^${EMAIL_PART}@${EMAIL_PART}\\.${EMAIL_PART}$`);

export function is_valid_confirmation_email(stored: string): boolean {
  return !/[\r\n]/.test(stored) && EMAIL_FORM.test(stored.trim());
}

const NO_CONFIRMATION = new Set(['cancelled', 'canceled', 'completed']);

/** The customer confirmation of an appointment, ready for the mail program; never sent here. */
export function appointment_confirmation_mail(data: RecordData, business_name: string): ConfirmationMail | null {
  const start = start_text(data);
  if (field(data, 'date').trim() === '' || start.trim() === '' || NO_CONFIRMATION.has(folded_status(data))) {
    return null;
  }
  const subject = `Appointment confirmation — ${business_name}`.replace(/\r\n|\r|\n/g, ' ');
  const end = field(data, 'end_time');
  const zone = field(data, 'time_zone') || 'local time — please confirm with us';
  const address = field(data, 'address');
  const body = [
    `Hi ${first_filled(field(data, 'customer'), field(data, 'contact')) || 'there'},`,
    '',
    `Your appointment with ${business_name} is scheduled.`,
    `Appointment: ${field(data, 'event') || 'Service visit'}`,
    `Date: ${field(data, 'date')}`,
    `Time: ${start}${end ? `–${end}` : ''} (${zone})`,
    address ? `Location: ${address}` : '',
    '',
    'Please reply if you need to change this appointment.',
  ].join('\n');
  const stored = field(data, 'customer_email');
  const email = stored.trim();
  const link = is_valid_confirmation_email(stored)
    ? `mailto:${encodeURIComponent(email)}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`
    : null;
  return { subject, body, email, link };
}
