import { useEffect, useState } from 'react';
import type { Workspace } from '../../data/types';
import { industry_pack } from '../../data/catalogue';
import { focus_label, focus_reason, industry_playbook, recommended_stage, type BusinessDna } from './business_profile';
import { BusinessDnaWizard } from './BusinessDnaWizard';
import { read_business_dna } from './profile_settings';
import { StartHereGuide } from './StartHereGuide';
import './business_profile.css';

export interface BusinessDnaPanelProps {
  business: Workspace;
  navigate: (page: string) => void;
}

type Loaded = { for: string; profile: BusinessDna | null };

/** The business's operating profile, its Start Here guide, focus and playbook. */
export function BusinessDnaPanel({ business, navigate }: BusinessDnaPanelProps) {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [reload, set_reload] = useState(0);
  const [editing, set_editing] = useState(false);
  useEffect(() => {
    let current = true;
    read_business_dna(business.id).then(
      (profile) => current && set_loaded({ for: business.id, profile }),
      () => current && set_loaded({ for: business.id, profile: null }),
    );
    return () => {
      current = false;
    };
  }, [business.id, reload]);

  if (loaded?.for !== business.id) return <p className="muted">Reading Business DNA…</p>;
  const { profile } = loaded;
  const wizard = editing ? (
    <BusinessDnaWizard
      business={business}
      initial={profile}
      close={() => set_editing(false)}
      saved={() => {
        set_editing(false);
        set_reload((value) => value + 1);
      }}
    />
  ) : null;

  if (!profile) {
    return (
      <section className="dna-panel card stack">
        <p className="eyebrow">BUSINESS DNA</p>
        <h2>Teach Ostrabel how this business actually runs.</h2>
        <p className="muted">
          {`Answer seven quick operating questions. Ostrabel will save the profile locally and use it to shape playbooks, priorities, and future recommendations for ${business.name}.`}
        </p>
        <div className="business-card-tags">
          <span className="tag">{business.industry}</span>
          <span className="tag">Local only</span>
          <span className="tag">Editable anytime</span>
        </div>
        <button type="button" className="button-primary" onClick={() => set_editing(true)}>
          Set up Business DNA
        </button>
        {wizard}
      </section>
    );
  }

  const facts: [string, string][] = [
    ['Team', profile.team_size],
    ['Sales motion', profile.sales_motion],
    ['Delivery', profile.delivery_model],
    ['Billing', profile.billing_timing],
    ['Typical sale', profile.average_sale],
    ['Main goal', profile.primary_goal],
    ['Biggest constraint', profile.biggest_constraint],
  ];
  const stages = industry_playbook(business.industry);
  const start = recommended_stage(stages, profile.focus_modules);
  return (
    <section className="dna-panel card stack">
      <header className="dna-head">
        <div>
          <h2>{`${business.name} operating profile`}</h2>
          <p className="muted">
            {`${profile.team_size} · ${profile.sales_motion} · ${profile.delivery_model}. Main goal: ${profile.primary_goal.toLowerCase()}.`}
          </p>
        </div>
        <span className="badge">Profile active</span>
        <button type="button" className="button-secondary" onClick={() => set_editing(true)}>
          Edit business profile
        </button>
      </header>
      <StartHereGuide business={business} profile={profile} navigate={navigate} />
      <dl className="dna-facts">
        {facts.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <div className="stack">
        <h3>Recommended operating focus</h3>
        <p className="muted">Based on the business profile you gave Ostrabel.</p>
        <div className="button-row">
          {profile.focus_modules.map((module) => (
            <button key={module} type="button" className="button-secondary" onClick={() => navigate(module)}>
              <strong>{focus_label(module)}</strong> {`${focus_reason(module, profile)} →`}
            </button>
          ))}
        </div>
      </div>
      <div className="stack">
        <p className="eyebrow">INDUSTRY PLAYBOOK</p>
        <h3>{`${industry_pack(business.industry)} operating sequence`}</h3>
        <p className="muted">
          Use this as the default path from demand to delivery to cash. Ostrabel keeps each stage connected.
        </p>
        <p className="muted">{`${stages.length} stages`}</p>
        <ol className="playbook-stages">
          {stages.map((stage, index) => (
            <li key={stage.module}>
              <button type="button" className="card playbook-stage" onClick={() => navigate(stage.module)}>
                <span className="start-here-number">{index + 1}</span>
                {index === start ? <span className="tag">START HERE</span> : null}
                <strong>{stage.title}</strong>
                <span className="muted">{stage.detail}</span>
                <span>{`${stage.outcome} →`}</span>
              </button>
            </li>
          ))}
        </ol>
      </div>
      {wizard}
    </section>
  );
}
