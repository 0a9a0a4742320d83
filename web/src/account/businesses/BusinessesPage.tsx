import type { Workspace } from '../../data/types';
import { is_read_only_business } from '../../data/store';
import { PageHeader } from '../../ui/PageHeader';
import { PaymentOptionsPanel } from '../../commerce/payment_options/PaymentOptionsPanel';
import { BusinessStartChoices } from './BusinessStartChoices';
import './businesses.css';

export interface BusinessesPageProps {
  workspaces: readonly Workspace[];
  active: Workspace | null;
  onAdd: () => void;
  onOpen: (workspace: Workspace) => void;
  onNavigate: (page: string) => void;
  onDelete: (workspace: Workspace) => void;
}

/** "Company & connections": the businesses of this installation. */
export function BusinessesPage({ workspaces, active, onAdd, onOpen, onNavigate, onDelete }: BusinessesPageProps) {
  return (
    <section className="businesses-page stack">
      <PageHeader
        eyebrow="COMPANY & CONNECTIONS"
        title="Connect the tools you already use—or skip this step. Ostrabel works on its own."
        actionLabel="+ Add business"
        actionTutorialId="add-business"
        onAction={onAdd}
      />
      {active ? <BusinessStartChoices business={active} onOpen={onOpen} onNavigate={onNavigate} /> : null}
      {active ? null : (
        <section className="panel">
          <h2>Create your first business</h2>
          <p className="muted">Start with Ostrabel. Import records or connect another app whenever you need to.</p>
          <button type="button" className="button-primary" onClick={onAdd}>
            Create business
          </button>
        </section>
      )}
      {active ? <PaymentOptionsPanel key={active.id} workspace={active} editable /> : null}
      <section className="stack">
        <h2>Business locations</h2>
        <div className="card-grid">
          {workspaces.map((workspace) => (
            <article key={workspace.id} className="card business-location">
              <h3>{workspace.name}</h3>
              <p className="muted">{workspace.industry}</p>
              <div className="button-row">
                <button type="button" className="button-primary" onClick={() => onOpen(workspace)}>
                  Open business
                </button>
                {is_read_only_business(workspace.id) ? null : (
                  <button type="button" className="button-danger" onClick={() => onDelete(workspace)}>
                    Delete
                  </button>
                )}
              </div>
            </article>
          ))}
        </div>
      </section>
    </section>
  );
}
