// A provider's snapshot as records of the business. Each item keeps its provider id in its record
// id, so that the next snapshot replaces what this one wrote instead of adding it again.
import type { OAuthProvider } from './provider_access.js';

export interface SnapshotRecord {
  id: string;
  module_id: string;
  data: Record<string, string>;
}

export interface AppliedSnapshot {
  records: SnapshotRecord[];
  note: string;
  has_more: boolean;
}

/** The most items one sync takes in (the rest waits for a later one, reported as more). */
export const SNAPSHOT_LIMIT = 1000;

type Item = Record<string, string>;

const text = (item: Item, key: string) => (typeof item[key] === 'string' ? item[key].slice(0, 500) : '');

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

const SHAPES: Record<
  OAuthProvider,
  { module_id: string | null; data: (item: Item) => Record<string, string>; note: (n: number) => string }
> = {
  google_calendar: {
    module_id: 'calendar',
    data: (item) => ({
      title: text(item, 'title'),
      date: text(item, 'date'),
      time: text(item, 'time'),
      source: 'Google Calendar',
    }),
    note: (n) => `Read ${plural(n, 'calendar event', 'calendar events')}.`,
  },
  stripe: {
    module_id: 'invoices',
    data: (item) => ({
      number: text(item, 'number'),
      customer: text(item, 'customer'),
      total: text(item, 'total'),
      status: text(item, 'status'),
      source: 'Stripe',
    }),
    note: (n) => `Read ${plural(n, 'invoice', 'invoices')} and their payment status.`,
  },
  quickbooks: {
    module_id: 'contacts',
    data: (item) => ({
      name: text(item, 'name'),
      email: text(item, 'email'),
      phone: text(item, 'phone'),
      type: 'Customer',
      status: 'Active',
      source: 'QuickBooks Online',
    }),
    note: (n) => `Read ${plural(n, 'customer', 'customers')} from the accounting company.`,
  },
  google_gmail: {
    module_id: null,
    data: () => ({}),
    note: (n) => `Checked ${plural(n, 'message header', 'message headers')}. No e-mail was sent.`,
  },
};

/** The records of a snapshot, or null when the answer is not one. */
export function records_of_snapshot(provider: OAuthProvider, snapshot: unknown): AppliedSnapshot | null {
  if (typeof snapshot !== 'object' || snapshot === null) return null;
  const { items, has_more } = snapshot as { items?: unknown; has_more?: unknown };
  if (!Array.isArray(items)) return null;
  const shape = SHAPES[provider];
  const taken = items
    .slice(0, SNAPSHOT_LIMIT)
    .filter(
      (item): item is Item =>
        typeof item === 'object' &&
        item !== null &&
        typeof (item as Item).external_id === 'string' &&
        /^[A-Za-z0-9_-]{1,100}$/.test((item as Item).external_id),
    );
  const records = shape.module_id
    ? taken.map((item) => ({
        id: `rec_sync_${provider}_${item.external_id}`,
        module_id: shape.module_id as string,
        data: { ...shape.data(item), external_id: item.external_id },
      }))
    : [];
  return { records, note: shape.note(taken.length), has_more: has_more === true || items.length > SNAPSHOT_LIMIT };
}
