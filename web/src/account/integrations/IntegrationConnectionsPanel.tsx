// The outside services a business may connect: one card per provider the server offers, with
// the state the server last confirmed. Owners and admins connect, sync and disconnect, one
// action at a time; while a sync runs on the server the cards check again every 4 seconds.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Workspace } from '../../data/types';
import { request_cloud_refresh } from '../cloud/hosted_commands';
import {
  AUTHORIZATION_REFUSED_MESSAGE,
  authorization_target,
  connection_status_label,
  integration_providers,
  read_connection,
  type IntegrationConnection,
  type IntegrationProvider,
} from './connections';
import {
  disconnect_integration,
  list_integrations,
  start_integration_oauth,
  sync_integration,
} from './integration_api';

const LOAD_FAILED = 'We could not check your connections. Try refreshing, or contact Ostrabel support.';
const SYNC_FAILED =
  'Sync could not be confirmed. The status below shows the latest server evidence. Retry waiting snapshots; reconnect only when access has expired.';
const CONNECTION_FAILED =
  'We could not finish this connection. Refresh its status and try again. Ostrabel support can help.';
export const RUNNING_RECHECK_MS = 4000;
const ROLE_WORDS = { owner: 'Owner', admin: 'Administrator', member: 'Team member' } as const;

export interface IntegrationConnectionsPanelProps {
  business: Workspace;
  /** Runs before the page leaves for a provider's sign-in (the setup journey saves its place). */
  beforeConnect?: () => Promise<void>;
  /** Leaves the page for the provider's sign-in address (by default in this tab). */
  navigate?: (url: string) => void;
}

interface Loaded {
  business: string;
  role: keyof typeof ROLE_WORDS;
  connections: IntegrationConnection[];
}

const message_of = (error: unknown) => (error instanceof Error ? error.message : '');
const local_time = (iso: string | undefined) => {
  const date = new Date(iso ?? '');
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString();
};

export function IntegrationConnectionsPanel({ business, beforeConnect, navigate }: IntegrationConnectionsPanelProps) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [load_error, set_load_error] = useState('');
  const [working, set_working] = useState<{ provider: string; action: 'connect' | 'sync' | 'disconnect' } | null>(null);
  const [notice, set_notice] = useState('');
  const [failure, set_failure] = useState('');
  const business_ref = useRef(business.id);
  business_ref.current = business.id;
  const working_ref = useRef(false);
  const recheck = useRef<ReturnType<typeof setTimeout> | null>(null);

  const load = useCallback(async () => {
    const asked_for = business.id;
    if (recheck.current) clearTimeout(recheck.current);
    recheck.current = null;
    try {
      const list = await list_integrations(asked_for);
      if (business_ref.current !== asked_for) return;
      const connections = list.connections.map(read_connection);
      set_loaded({ business: asked_for, role: list.currentRole, connections });
      set_load_error('');
      if (connections.some((connection) => connection.syncState === 'running')) {
        recheck.current = setTimeout(() => void load(), RUNNING_RECHECK_MS);
      }
    } catch (error) {
      if (business_ref.current !== asked_for) return;
      set_load_error(message_of(error) || LOAD_FAILED);
    }
  }, [business.id]);

  useEffect(() => {
    set_loaded(null);
    set_load_error('');
    set_notice('');
    set_failure('');
    void load();
    const on_focus = () => {
      if (!working_ref.current) void load();
    };
    window.addEventListener('focus', on_focus);
    return () => {
      window.removeEventListener('focus', on_focus);
      if (recheck.current) clearTimeout(recheck.current);
      recheck.current = null;
    };
  }, [load]);

  const current = loaded?.business === business.id ? loaded : null;
  const can_act = current?.role === 'owner' || current?.role === 'admin';

  const act = async (provider: IntegrationProvider, action: 'connect' | 'sync' | 'disconnect') => {
    if (working_ref.current || !can_act) return;
    if (
      action === 'disconnect' &&
      !window.confirm(`Disconnect ${provider.title} from ${business.name}? Saved Ostrabel records remain.`)
    ) {
      return;
    }
    working_ref.current = true;
    set_working({ provider: provider.id, action });
    set_notice('');
    set_failure('');
    try {
      if (action === 'connect') {
        await beforeConnect?.();
        const answer = await start_integration_oauth(business.id, provider.id);
        const target = authorization_target(answer.authorizationUrl);
        (navigate ?? ((url: string) => window.location.assign(url)))(target);
        return;
      }
      if (action === 'sync') {
        const answer = await sync_integration(business.id, provider.id);
        const summary = answer.summary as { note?: unknown } | undefined;
        set_notice(typeof summary?.note === 'string' && summary.note ? summary.note : 'Sync finished.');
        request_cloud_refresh();
      } else {
        await disconnect_integration(business.id, provider.id);
        set_notice('Disconnected. You can now choose a different account.');
      }
      await load();
    } catch (error) {
      const own = message_of(error);
      set_failure(action === 'sync' ? SYNC_FAILED : own === AUTHORIZATION_REFUSED_MESSAGE ? own : CONNECTION_FAILED);
      await load();
    } finally {
      working_ref.current = false;
      set_working(null);
    }
  };

  const shown = current
    ? integration_providers.filter((provider) => {
        const connection = current.connections.find((entry) => entry.provider === provider.id);
        return connection && (connection.configured || connection.status === 'connected');
      })
    : [];

  return (
    <section className="integration-connections card stack" aria-label="Available connections">
      <h3>Available connections</h3>
      <p className="muted">
        Sign in with your provider, choose the business account, and approve access. Connect only what you need.
        Calendar and email are separate choices.
      </p>
      <p className="muted">{`Destination: ${business.name} · ${business.industry}. To use another Ostrabel location, choose it in Active business first.`}</p>
      {current ? <p>{`Your access for ${business.name}: ${ROLE_WORDS[current.role]}.`}</p> : null}
      {current?.role === 'member' ? (
        <p className="alert alert-warning">
          Connecting accounts requires Owner or Administrator access. Check the selected business and signed-in account,
          or ask its owner to review your team role. Then refresh connection status.
        </p>
      ) : null}
      {load_error ? (
        <p className="alert" role="alert">
          {load_error} <a href="/?view=support">Get support</a>
        </p>
      ) : null}
      {failure ? (
        <p className="alert" role="alert">
          {failure}
        </p>
      ) : null}
      {notice ? <p role="status">{notice}</p> : null}
      {current && shown.length === 0 ? (
        <p className="muted">
          No app connections are enabled for this business. You can use Ostrabel now or import a file without connecting
          another app.
        </p>
      ) : null}
      <div className="card-grid">
        {shown.map((provider) => (
          <ConnectionCard
            key={provider.id}
            provider={provider}
            connection={current?.connections.find((entry) => entry.provider === provider.id) ?? null}
            role={current?.role ?? null}
            working={working?.provider === provider.id ? working.action : null}
            busy={working !== null}
            onAction={(action) => void act(provider, action)}
          />
        ))}
      </div>
      <button type="button" className="button-ghost" disabled={working !== null} onClick={() => void load()}>
        Refresh connection status
      </button>
    </section>
  );
}

function state_note(connection: IntegrationConnection): string {
  switch (connection.syncState) {
    case 'reconnect_required':
      return 'Provider access expired or was revoked. Disconnect this account, then connect it again.';
    case 'retry_wait':
      return 'This snapshot is waiting for a retry. Previous confirmed records remain. Retry sync to check the provider and apply a complete snapshot.';
    case 'needs_review':
      return connection.lastSyncSummary?.hasMore && !connection.syncNeedsAttention
        ? 'The last confirmed snapshot reached its import limit or had more provider pages. Additional provider records have not been checked; this is not a full historical sync.'
        : 'The provider records or permissions need review. Contact support before treating this attempt as complete.';
    case 'running':
      return connection.waitingRecordCount
        ? ''
        : 'Checking the provider. The number of records waiting has not been confirmed.';
    default:
      return '';
  }
}

function ConnectionCard(props: {
  provider: IntegrationProvider;
  connection: IntegrationConnection | null;
  role: keyof typeof ROLE_WORDS | null;
  working: 'connect' | 'sync' | 'disconnect' | null;
  busy: boolean;
  onAction: (action: 'connect' | 'sync' | 'disconnect') => void;
}) {
  const { provider, connection, role, working, busy, onAction } = props;
  const member = role === 'member';
  const badge =
    role === null
      ? 'Access not verified'
      : member
        ? 'Owner/admin access required'
        : connection_status_label(connection);
  const connected = connection?.status === 'connected';
  const locked = busy || role === null || member;
  const note = connection ? state_note(connection) : '';
  const times: [string, string | undefined][] = [
    ['First successful sync: ', connection?.firstSyncedAt],
    ['Last successful sync: ', connection?.lastSyncedAt],
    ['Last attempt: ', connection?.lastSyncAttemptAt],
  ];
  return (
    <article className="card stack" aria-label={provider.title}>
      <h4>{provider.title}</h4>
      <span className="badge">{badge}</span>
      {connection?.accountLabel ? <p>{`Account: ${connection.accountLabel}`}</p> : null}
      <p className="muted">{provider.access}</p>
      <p className="muted">
        <strong>What this connection does: </strong>
        {provider.behaviour}
      </p>
      {times.map(([label, time]) => (local_time(time) ? <p key={label}>{label + local_time(time)}</p> : null))}
      {connected && !connection?.lastSyncedAt ? (
        <p>Your account is connected. Choose Sync now to confirm the first data transfer.</p>
      ) : null}
      {connection?.lastSyncSummary?.note ? <p>{connection.lastSyncSummary.note}</p> : null}
      {note ? <p className="muted">{note}</p> : null}
      {connection?.waitingRecordCount ? (
        <details>
          <summary>{`${connection.waitingRecordCount} snapshot records awaiting confirmation`}</summary>
          <p className="muted">
            These are provider snapshots, not queued charges or transfers. Showing up to 20 record IDs.
          </p>
          <ul>
            {(connection.waitingRecords ?? []).map((record) => (
              <li key={`${record.module}:${record.id}`}>{`${record.module}: ${record.id}`}</li>
            ))}
          </ul>
        </details>
      ) : null}
      <div className="button-row">
        {connected ? (
          <>
            <button
              type="button"
              className="button-primary"
              disabled={locked || connection?.syncState === 'running' || connection?.syncState === 'reconnect_required'}
              onClick={() => onAction('sync')}
            >
              {working === 'sync' ? 'Working…' : 'Sync now'}
            </button>
            <button type="button" className="button-ghost" disabled={locked} onClick={() => onAction('disconnect')}>
              Disconnect / change account
            </button>
          </>
        ) : (
          <button
            type="button"
            className="button-primary"
            data-tutorial-id={`connect-${provider.id}`}
            disabled={locked || !connection?.configured}
            onClick={() => onAction('connect')}
          >
            {working === 'connect'
              ? 'Opening…'
              : connection?.status === 'error'
                ? `Reconnect ${provider.title}`
                : provider.button}
          </button>
        )}
      </div>
    </article>
  );
}
