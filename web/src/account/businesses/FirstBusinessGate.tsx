import { useCallback, useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { is_damaged_database_failure, list_workspaces } from '../../data/store';
import { DamagedDatabaseScreen } from '../../backup/damaged/DamagedDatabaseScreen';
import { BusinessNameField } from './BusinessNameField';
import { BusinessTypePicker } from './BusinessTypePicker';
import { TeamAndGoalFields } from './TeamAndGoalFields';
import { DEFAULT_GOAL_ID, DEFAULT_TEAM_SIZE } from './business_dna';
import {
  business_input_complete,
  create_business,
  CREATE_BUSINESS_FAILED,
  LOCATION_STRUCTURE_CHANGED_EVENT,
} from './create_business';
import { use_business_draft } from './use_business_draft';
import './businesses.css';
import { failure_message } from '../../ui/failure_message';
import { hash_for_route } from '../../shell/hash_route';

type GateState = 'checking' | 'failed' | 'form' | 'open';

const STEPS = ['1. Choose your business', '2. Bring records and connect accounts', '3. Complete a useful task'];

/** Shows the first-business form until the installation holds a business. */
export function FirstBusinessGate({ children }: { children: ReactNode }) {
  const [state, set_state] = useState<GateState>('checking');
  // Why the saved businesses could not be read: the store's or the host's own sentence.
  const [cause, set_cause] = useState('');

  const check = useCallback(async () => {
    set_state('checking');
    try {
      const workspaces = await list_workspaces();
      set_state(workspaces.length > 0 ? 'open' : 'form');
    } catch (failure) {
      set_cause(failure_message(failure));
      set_state('failed');
    }
  }, []);

  useEffect(() => {
    void check();
  }, [check]);

  if (state === 'open') return <>{children}</>;
  if (state === 'checking') {
    return (
      <div className="centered-state" role="status">
        <h1>Preparing your workspace…</h1>
        <p>Checking for an existing business.</p>
      </div>
    );
  }
  if (state === 'failed' && is_damaged_database_failure(cause)) {
    // A damaged file is mended by a restore, not by reading it again.
    return <DamagedDatabaseScreen cause={cause} onRestored={() => void check()} onRetry={() => void check()} />;
  }
  if (state === 'failed') {
    return (
      <div className="centered-state" role="alert">
        <h1>We couldn’t open your saved business.</h1>
        <p>Please try again before creating another business.</p>
        {cause ? <p className="muted first-business-cause">{cause}</p> : null}
        <button type="button" className="button-primary" onClick={() => void check()}>
          Try again
        </button>
      </div>
    );
  }
  return (
    <FirstBusinessForm
      onCreated={(workspace_id) => {
        // The new business's first page replaces this entry, so Back never returns to an
        // address without a business.
        const { pathname, search } = window.location;
        window.history.replaceState(
          window.history.state,
          '',
          `${pathname}${search}${hash_for_route('setup', workspace_id)}`,
        );
        set_state('open');
        window.dispatchEvent(new Event(LOCATION_STRUCTURE_CHANGED_EVENT));
      }}
    />
  );
}

function FirstBusinessForm({ onCreated }: { onCreated: (workspace_id: string) => void }) {
  const { draft, update, clear, error: draft_error } = use_business_draft('first');
  const [team_size, set_team_size] = useState(DEFAULT_TEAM_SIZE);
  const [goal_id, set_goal_id] = useState(DEFAULT_GOAL_ID);
  const [creating, set_creating] = useState(false);
  const [error, set_error] = useState('');
  const input = { name: draft.name, industry: draft.industry, team_size, goal_id };
  const complete = business_input_complete(input);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (creating || !complete) return;
    set_creating(true);
    set_error('');
    try {
      const workspace = await create_business(input);
      clear();
      onCreated(workspace.id);
    } catch (failure) {
      set_error(failure_message(failure, CREATE_BUSINESS_FAILED));
      set_creating(false);
    }
  };

  return (
    <main className="first-business" id="main-content">
      <section className="first-business-intro">
        <p className="eyebrow">WELCOME TO OSTRABEL</p>
        <h1>Let’s open your workspace.</h1>
        <p className="muted">
          Tell Ostrabel what kind of business you run and it opens the customers, sales, work, money and workflow tools
          that fit it.
        </p>
        <ol className="first-business-steps">
          {STEPS.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      </section>
      <form className="card first-business-card" onSubmit={(event) => void submit(event)}>
        <h2>Your business</h2>
        <p className="muted">Two details to get started.</p>
        {draft_error ? (
          <p className="alert-warning alert" role="alert">
            {draft_error}
          </p>
        ) : null}
        {error ? (
          <p className="alert" role="alert">
            {error}
          </p>
        ) : null}
        <div className="stack">
          <BusinessNameField
            value={draft.name}
            placeholder="Example: Northside Electric"
            disabled={creating}
            onChange={(name) => update({ name })}
          />
          <BusinessTypePicker
            value={draft.industry}
            disabled={creating}
            onChange={(industry) => update({ industry })}
          />
          <details className="optional-details">
            <summary>Team and goals (optional)</summary>
            <p className="muted">Starts with Solo and Get the business organized. Change these now or later.</p>
            <TeamAndGoalFields
              teamSize={team_size}
              goalId={goal_id}
              disabled={creating}
              onTeamSize={set_team_size}
              onGoal={set_goal_id}
            />
          </details>
        </div>
        <div className="button-row form-actions">
          <button type="submit" className="button-primary" disabled={creating || !complete}>
            {creating ? 'Opening your workspace…' : 'Open my workspace'}
          </button>
        </div>
      </form>
    </main>
  );
}
