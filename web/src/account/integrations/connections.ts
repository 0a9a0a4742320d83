// What the page says about a business's connections to outside services: the providers it
// offers, the words for each state the server reports (never more than the server confirmed),
// and the one check an authorisation address must pass before the page leaves for it.
import { build_value } from '../../build_config';

export type ConnectionStatus = 'connected' | 'error' | 'pending';
export type SyncState = 'running' | 'retry_wait' | 'needs_review' | 'reconnect_required';

export interface IntegrationConnection {
  provider: string;
  configured: boolean;
  status?: ConnectionStatus;
  syncState?: SyncState | null;
  accountLabel?: string;
  firstSyncedAt?: string;
  lastSyncedAt?: string;
  lastSyncAttemptAt?: string;
  lastSyncSummary?: { note?: string; hasMore?: boolean };
  syncNeedsAttention?: boolean;
  waitingRecordCount?: number;
  waitingRecords?: { module: string; id: string }[];
}

export interface IntegrationProvider {
  id: 'stripe' | 'google_calendar' | 'google_gmail' | 'quickbooks';
  title: string;
  button: string;
  access: string;
  behaviour: string;
}

export const integration_providers: readonly IntegrationProvider[] = [
  {
    id: 'stripe',
    title: 'Stripe payments',
    button: 'Connect Stripe',
    access: 'Stripe asks you to authorize access to the business account for payments and payment records.',
    behaviour: 'Sync reads up to 100 invoices and their payment status. It never collects a payment.',
  },
  {
    id: 'google_calendar',
    title: 'Google Calendar',
    button: 'Connect Google Calendar',
    access: 'Google asks for permission to read and edit calendar events. This is separate from business email.',
    behaviour:
      'Sync reads up to 250 events of your primary calendar, from 7 days back to 180 days ahead. It never writes back to the calendar.',
  },
  {
    id: 'google_gmail',
    title: 'Google business email',
    button: 'Connect Google email',
    access:
      'Google asks for message-header and sending permissions. Message bodies are not imported. Calendar is a separate connection.',
    behaviour:
      'Sync checks up to 50 message headers and updates the recent contact history of matching customers. It never sends email.',
  },
  {
    id: 'quickbooks',
    title: 'QuickBooks Online',
    button: 'Connect QuickBooks',
    access: 'Intuit asks for access to the company’s accounting records. Select the company you want to use.',
    behaviour:
      'One-way: up to 1,000 customers and 1,000 invoice snapshots, which a later sync replaces. Invoice currencies must match this location. Sales, refunds, tax, fees, payouts, supplier bills and payments are neither exported nor imported.',
  },
];

/** The words for a connection's state, the first rule that holds deciding. */
export function connection_status_label(connection: IntegrationConnection | null | undefined): string {
  if (!connection) return 'Checking connection';
  switch (connection.syncState) {
    case 'running':
      return 'Waiting to sync · checking records';
    case 'retry_wait':
      return 'Waiting to sync · retry available';
    case 'needs_review':
      return 'Needs review';
    case 'reconnect_required':
      return 'Reconnect required';
    default:
      break;
  }
  if (connection.status === 'error') return 'Reconnect required';
  if (connection.syncNeedsAttention) return 'Sync needs attention';
  if (connection.status === 'connected') {
    return connection.lastSyncedAt ? 'Synced' : 'Connected · first sync pending';
  }
  if (connection.status === 'pending') return 'Authorization not finished';
  return connection.configured ? 'Ready to connect' : 'Not available yet';
}

export const AUTHORIZATION_REFUSED_MESSAGE =
  'This connection answered with a sign-in address Ostrabel does not trust, so it was not opened. Contact Ostrabel support.';

/**
 * The hosts of the services' sign-in pages that this build admits: a name admits any port of
 * that host, "name:port" only that port.
 */
export function authorization_hosts(): string[] {
  return build_value('VITE_INTEGRATION_AUTHORIZATION_HOSTS')
    .split(',')
    .map((entry) => entry.trim().toLowerCase())
    .filter((entry) => entry !== '');
}

/**
 * The address to leave the page for: an https address without user name or password on one of
 * the admitted sign-in hosts; anything else is refused.
 */
export function authorization_target(value: unknown, hosts: readonly string[] = authorization_hosts()): string {
  if (typeof value !== 'string') throw new Error(AUTHORIZATION_REFUSED_MESSAGE);
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new Error(AUTHORIZATION_REFUSED_MESSAGE);
  }
  const admitted = hosts.includes(url.hostname) || hosts.includes(url.host);
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '' || !admitted) {
    throw new Error(AUTHORIZATION_REFUSED_MESSAGE);
  }
  return url.href;
}

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

/** A connection of the server's list, with only the members the page understands. */
export function read_connection(value: Record<string, unknown>): IntegrationConnection {
  const summary = value.lastSyncSummary as Record<string, unknown> | null | undefined;
  const waiting = Array.isArray(value.waitingRecords) ? (value.waitingRecords as Record<string, unknown>[]) : [];
  return {
    provider: text(value.provider) ?? '',
    configured: value.configured === true,
    status: (['connected', 'error', 'pending'] as const).find((status) => status === value.status),
    syncState: (['running', 'retry_wait', 'needs_review', 'reconnect_required'] as const).find(
      (state) => state === value.syncState,
    ),
    accountLabel: text(value.accountLabel),
    firstSyncedAt: text(value.firstSyncedAt),
    lastSyncedAt: text(value.lastSyncedAt),
    lastSyncAttemptAt: text(value.lastSyncAttemptAt),
    lastSyncSummary:
      summary && typeof summary === 'object'
        ? { note: text(summary.note), hasMore: summary.hasMore === true }
        : undefined,
    syncNeedsAttention: value.syncNeedsAttention === true,
    waitingRecordCount: Number.isInteger(value.waitingRecordCount) ? (value.waitingRecordCount as number) : 0,
    waitingRecords: waiting
      .filter((record) => record && typeof record === 'object')
      .slice(0, 20)
      .map((record) => ({ module: text(record.module) ?? '', id: text(record.id) ?? '' })),
  };
}
