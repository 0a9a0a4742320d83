import { useEffect, useState } from 'react';
import type { Workspace } from '../../data/types';
import { failure_message } from '../../ui';
import { list_integrations, type IntegrationList } from './integration_api';

export interface IntegrationConnectionsPanelProps {
  business: Workspace;
  beforeConnect?: () => Promise<void>;
}

const LOAD_FAILED = 'We could not check your connections. Try refreshing, or contact Ostrabel support.';

/** The outside services this business may connect; in a build without them, the reason. */
export function IntegrationConnectionsPanel({ business }: IntegrationConnectionsPanelProps) {
  const [state, set_state] = useState<{ for: string; list: IntegrationList | null; error: string } | null>(null);
  const [reload, set_reload] = useState(0);
  useEffect(() => {
    let current = true;
    list_integrations(business.id).then(
      (list) => current && set_state({ for: business.id, list, error: '' }),
      (error: unknown) =>
        current && set_state({ for: business.id, list: null, error: failure_message(error, LOAD_FAILED) }),
    );
    return () => {
      current = false;
    };
  }, [business.id, reload]);
  const loaded = state?.for === business.id ? state : null;
  return (
    <section className="integration-connections card stack" aria-label="Available connections">
      <h3>Available connections</h3>
      <p className="muted">
        Sign in with your provider, choose the business account, and approve access. Connect only what you need.
        Calendar and email are separate choices.
      </p>
      <p className="muted">{`Destination: ${business.name} · ${business.industry}. To use another Ostrabel location, choose it in Active business first.`}</p>
      {loaded?.error ? <p role="alert">{loaded.error}</p> : null}
      {loaded?.list && loaded.list.connections.length === 0 ? (
        <p className="muted">
          No app connections are enabled for this business. You can use Ostrabel now or import a file without connecting
          another app.
        </p>
      ) : null}
      <button type="button" className="button-ghost" onClick={() => set_reload((value) => value + 1)}>
        Refresh connection status
      </button>
    </section>
  );
}
