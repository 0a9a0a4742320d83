import { modules_for_industry } from '../data/catalogue';
import { BusinessPulse } from '../operations/dashboard/BusinessPulse';
import { BusinessDnaPanel } from '../account/business_profile/BusinessDnaPanel';
import { GetStartedChecklist } from '../account/onboarding/GetStartedChecklist';
import type { Workspace } from '../data/types';
import { EmptyBusinessPanel } from '../shell/chrome/EmptyBusinessPanel';
import { count_label } from '../shell/chrome/count_label';
import type { RuntimeProfile } from '../shell/runtime_profile';
import { CorrectiveActionsPanel } from '../operations/dashboard/CorrectiveActionsPanel';
import { FirstRunPanel } from './FirstRunPanel';

const CARD_TAGS = ['Contacts', 'Pipeline', 'Tasks', 'Workflows'];

export interface WorkspacesHomeProps {
  workspaces: readonly Workspace[];
  active: Workspace | null;
  profile: RuntimeProfile;
  memberMode: boolean;
  /** The ids of the active business's modules. */
  moduleIds: readonly string[];
  onAdd: () => void;
  onOpen: (workspace: Workspace) => void;
  onNavigate: (page: string) => void;
}

/** The home page: the active business at a glance and every business as a card. */
export function WorkspacesHome({
  workspaces,
  active,
  profile,
  memberMode,
  moduleIds,
  onAdd,
  onOpen,
  onNavigate,
}: WorkspacesHomeProps) {
  const stats: [string, string | number][] = [
    ['Businesses', workspaces.length],
    ['Industry tools', active ? modules_for_industry(active.industry).length : 0],
    ['Storage', profile.storage],
    ['Mode', profile.mode],
  ];
  return (
    <section className="workspaces-home stack">
      <header className="page-header">
        <div>
          <p className="eyebrow">YOUR WORKSPACE</p>
          <h1>{active ? active.name : 'Welcome to Ostrabel'}</h1>
          <p className="page-subtitle">
            {active
              ? `Currently viewing ${active.name}.`
              : 'Create your first business and Ostrabel will unlock the tools that fit it.'}
          </p>
        </div>
        {memberMode ? null : (
          <button type="button" className="button-primary" onClick={onAdd}>
            + Add business
          </button>
        )}
      </header>
      {workspaces.length === 0 ? <FirstRunPanel onCreate={onAdd} /> : null}
      <div className="stat-grid">
        {stats.map(([label, value]) => (
          <div className="stat-card" key={label}>
            <div className="stat-label">{label}</div>
            <div className={typeof value === 'number' ? 'stat-value' : 'stat-value stat-text'}>{value}</div>
          </div>
        ))}
      </div>
      {active ? (
        <>
          <GetStartedChecklist business={active} moduleIds={moduleIds} owner={!memberMode} navigate={onNavigate} />
          <CorrectiveActionsPanel workspace={active} navigate={onNavigate} />
          <details className="personalize-setup panel">
            <summary>Personalize your business setup (optional)</summary>
            <BusinessDnaPanel business={active} navigate={onNavigate} />
          </details>
          <BusinessPulse workspace={active} navigate={onNavigate} />
        </>
      ) : null}
      <div className="section-heading">
        <p className="eyebrow">WORKSPACES</p>
        <h2>Your businesses</h2>
      </div>
      {workspaces.length === 0 ? (
        <EmptyBusinessPanel onAdd={onAdd} />
      ) : (
        <div className="card-grid">
          {workspaces.map((workspace) => (
            <button key={workspace.id} type="button" className="card business-card" onClick={() => onOpen(workspace)}>
              <span className="business-card-top">
                <span className="badge">{workspace.industry}</span>
                <span className="business-card-open">Open →</span>
              </span>
              <strong className="business-card-name">{workspace.name}</strong>
              <span className="muted">
                {`${profile.workspace} · ${count_label(modules_for_industry(workspace.industry).length, 'business tool')}`}
              </span>
              <span className="business-card-tags">
                {CARD_TAGS.map((tag) => (
                  <span key={tag} className="tag">
                    {tag}
                  </span>
                ))}
              </span>
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
