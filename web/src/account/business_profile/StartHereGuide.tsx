import { useEffect, useMemo, useState } from 'react';
import type { Workspace } from '../../data/types';
import { failure_message } from '../../ui';
import {
  evidence_text,
  start_here_plan,
  start_here_progress,
  type BusinessDna,
  type StartHereStep,
} from './business_profile';
import { HIDE_FAILED_MESSAGE, dismiss_start_here, start_here_active } from './profile_settings';
import { use_record_counts } from './use_record_counts';

export interface StartHereGuideProps {
  business: Workspace;
  profile: BusinessDna;
  navigate: (page: string) => void;
}

const COUNT_FAILED = 'Ostrabel could not read Start Here progress. The module shortcuts still work.';

function action_tag(action: StartHereStep, priority: string): string {
  const kind = action.kind === 'priority' ? `YOUR PRIORITY · ${priority}` : 'FOUNDATION';
  return action.completed ? `COMPLETE · ${kind}` : kind;
}

/** The three first moves, ticked off by the business's real records. */
export function StartHereGuide({ business, profile, navigate }: StartHereGuideProps) {
  const [shown, set_shown] = useState<{ for: string; active: boolean } | null>(null);
  const [hiding, set_hiding] = useState(false);
  const [error, set_error] = useState('');
  useEffect(() => {
    let current = true;
    void start_here_active(business.id).then((active) => {
      if (current) set_shown({ for: business.id, active });
    });
    return () => {
      current = false;
    };
  }, [business.id]);

  const plan = useMemo(() => start_here_plan(business.industry, profile), [business.industry, profile]);
  const module_key = [...new Set(plan.actions.map((action) => action.module))].join(',');
  const { counts, failed } = use_record_counts(business.id, module_key);
  const progress = start_here_progress(plan, counts ?? {});

  if (shown?.for !== business.id || !shown.active) return null;

  const hide = () => {
    set_hiding(true);
    set_error('');
    dismiss_start_here(business.id).then(
      () => set_shown({ for: business.id, active: false }),
      (reason: unknown) => {
        set_error(failure_message(reason, HIDE_FAILED_MESSAGE));
        set_hiding(false);
      },
    );
  };
  const percent = Math.round((progress.completed / progress.total) * 100);
  return (
    <section className="start-here card stack" aria-label="Start Here">
      <p className="eyebrow">START HERE</p>
      <h3>{progress.all_complete ? 'Your operating baseline is active' : 'Your first three moves'}</h3>
      <p className="muted">
        {progress.all_complete
          ? 'Ostrabel found real workspace activity for all three setup moves. Business Pulse can now use operating data instead of an empty-workspace baseline.'
          : plan.intro}
      </p>
      <div className="start-here-progress">
        <strong>{`${progress.completed} of ${progress.total} complete`}</strong>
        <span className="muted">{progress.all_complete ? 'Baseline ready' : 'Live workspace progress'}</span>
        <div className="progress-bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${percent}%` }} />
        </div>
      </div>
      {failed !== null ? <p role="alert">{COUNT_FAILED}</p> : null}
      <p className="muted">{`Operating system: ${plan.pack} · ${business.industry}`}</p>
      <ol className="start-here-actions">
        {progress.actions.map((action, index) => (
          <li key={action.id} className={action.completed ? 'start-here-action done' : 'start-here-action'}>
            <span className="start-here-number">{action.completed ? '✓' : index + 1}</span>
            <div>
              <span className="tag">{action_tag(action, plan.priority_label)}</span>
              <strong>{action.title}</strong>
              <p className="muted">{action.detail}</p>
              {action.completed ? (
                <p>{`Detected from real ${evidence_text(action.module, action.evidence)}.`}</p>
              ) : null}
              <button type="button" className="button-ghost" onClick={() => navigate(action.module)}>
                {`${action.completed ? action.action_label.replace(/^Open /, 'View ') : action.action_label} →`}
              </button>
            </div>
          </li>
        ))}
      </ol>
      <p className="muted">
        {progress.all_complete
          ? 'All three steps are backed by workspace data. Finish Start Here when you are ready; your records and Business DNA remain unchanged.'
          : 'Progress is based on real records in this business—not button clicks. Ostrabel never creates these records automatically from the guide.'}
      </p>
      {error ? <p role="alert">{error}</p> : null}
      <button type="button" className="button-secondary" disabled={hiding} onClick={hide}>
        {hiding ? 'Saving…' : progress.all_complete ? 'Finish Start Here' : 'Hide Start Here'}
      </button>
    </section>
  );
}
