import { useState } from 'react';
import type { Workspace } from '../../data/types';
import { IntegrationConnectionsPanel } from './IntegrationConnectionsPanel';

export interface ConnectionChoicesProps {
  business: Workspace;
  useOnly: () => void;
  importData: () => void;
  /** Runs before a connection is opened (the setup journey saves its place). */
  beforeConnect?: () => Promise<void>;
}

/** Start fresh, bring records, or connect another app. */
export function ConnectionChoices({ business, useOnly, importData, beforeConnect }: ConnectionChoicesProps) {
  const [connections, set_connections] = useState(false);
  return (
    <section className="connection-choices stack">
      <p className="muted">
        Start fresh, bring your records, or add an optional connection. Your customers, daily work, invoices, and
        recorded payments do not need another app.
      </p>
      <div className="card-grid">
        <article className="card">
          <h3>Use Ostrabel only</h3>
          <button type="button" className="button-primary" onClick={useOnly}>
            Use Ostrabel only
          </button>
        </article>
        <article className="card">
          <h3>Import my existing data</h3>
          <button type="button" className="button-secondary" data-tutorial-id="import-business" onClick={importData}>
            Import my existing data
          </button>
        </article>
        <article className="card">
          <h3>Connect another app</h3>
          <button
            type="button"
            className="button-secondary"
            data-tutorial-id="connect-app"
            aria-expanded={connections}
            onClick={() => set_connections((open) => !open)}
          >
            Connect another app
          </button>
        </article>
      </div>
      {connections ? <IntegrationConnectionsPanel business={business} beforeConnect={beforeConnect} /> : null}
      <p className="muted">
        <strong>No API? No problem.</strong>{' '}
        <button type="button" className="button-ghost" onClick={importData}>
          Open file import
        </button>
      </p>
    </section>
  );
}
