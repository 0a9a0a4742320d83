import type { ReactNode } from 'react';
import type { Workspace } from '../../data/types';
import { ConnectionChoices } from '../integrations/ConnectionChoices';
import { TeamSetupStep } from '../team/TeamSetupStep';
import { SETUP_STEPS, setup_step_titles, step_after, step_before, type SetupStep } from './journey';
import { first_task_page, is_retail_business, step_state } from './setup_rules';
import { SAVE_FAILED, use_setup_journey } from './use_setup_journey';
import '../business_profile/business_profile.css';
import './onboarding.css';

export interface SetupJourneyPageProps {
  business: Workspace;
  /** The ids of the business's modules. */
  moduleIds: readonly string[];
  owner: boolean;
  navigate: (page: string) => void;
  /** The import tool shown in the records step (for an owner). */
  recordsTool: ReactNode;
}

const TASK_BUTTONS: Readonly<Record<string, string>> = {
  'retail-sales': 'Open sales & checkout',
  jobs: 'Create a customer job',
  calendar: 'Save an appointment',
};

/** The guided setup of a new business: five steps, saved at each move. */
export function SetupJourneyPage({ business, moduleIds, owner, navigate, recordsTool }: SetupJourneyPageProps) {
  const setup = use_setup_journey(business.id);
  const { journey, status } = setup;
  const retail = is_retail_business(business.industry);
  const task_page = first_task_page(business.industry, moduleIds);
  const confirmed = status?.firstTask ?? null;

  if (setup.load_error) {
    return (
      <section className="setup-page stack">
        <p role="alert">{setup.load_error}</p>
        <button type="button" className="button-primary" onClick={setup.reopen}>
          Reopen saved setup
        </button>
      </section>
    );
  }

  const step: SetupStep = journey?.step ?? 'business';
  const go = (target: SetupStep | null, skip = false) => {
    if (target) void setup.move(target, skip);
  };

  const contents: Record<SetupStep, ReactNode> = {
    business: (
      <div className="stack">
        <h2>Your business is ready</h2>
        <dl className="dna-facts">
          <div>
            <dt>Business / location</dt>
            <dd>{business.name}</dd>
          </div>
          <div>
            <dt>Business type</dt>
            <dd>{business.industry}</dd>
          </div>
        </dl>
        <p className="muted">
          {retail
            ? 'Start with products, stock, customers and checkout. You do not need a service job to sell an item.'
            : 'Start with customers and your first appointment or job. Add the other tools when your work needs them.'}
        </p>
        <p className="muted">To set up another location, choose it in Active business or add it from Home.</p>
        <button type="button" className="button-secondary" onClick={() => go('records')}>
          Continue with this business
        </button>
      </div>
    ),
    records: (
      <div className="stack">
        <button type="button" className="button-ghost" onClick={() => go('connections')}>
          My records are in another account · connect first
        </button>
        {owner ? recordsTool : null}
        <p className="muted">
          Review possible duplicates before importing. You can reopen the same customer or product import to resume its
          saved progress and see the results.
        </p>
        {status ? (
          <p>{`${status.customers} customers and ${status.products} products confirmed in this location.`}</p>
        ) : null}
      </div>
    ),
    connections: (
      <div className="stack">
        <h2>Connect the tools you already use—or skip this step. Ostrabel works on its own.</h2>
        <ConnectionChoices
          business={business}
          useOnly={() => go('task', true)}
          importData={() => go('records')}
          beforeConnect={async () => {
            if (!(await setup.move('connections'))) throw new Error(SAVE_FAILED);
          }}
        />
      </div>
    ),
    team: (
      <div className="stack">
        <h2>Who will work with you?</h2>
        <p className="muted">
          Invite the people who book, serve and bill with you, and give each one the access their work needs.
        </p>
        <TeamSetupStep business={business} onClose={() => go('task')} />
      </div>
    ),
    task: (
      <div className="stack">
        <h2>
          {confirmed
            ? 'Your first useful task is saved'
            : retail
              ? 'Complete your first sale'
              : 'Save your first appointment or job'}
        </h2>
        {confirmed ? (
          <>
            <p>{`Confirmed: ${confirmed.label}`}</p>
            <p className="muted">
              {`Saved ${new Date(confirmed.savedAt).toLocaleString()}. Your business has completed a useful action. Optional setup steps remain available above.`}
            </p>
            <div className="button-row">
              <button type="button" className="button-secondary" onClick={() => navigate(confirmed.page)}>
                Open saved work
              </button>
              <button type="button" className="button-primary" onClick={() => navigate('dashboard')}>
                Go to my workspace
              </button>
            </div>
          </>
        ) : (
          <>
            <p className="muted">
              {retail
                ? 'Add or import products, confirm checkout settings, and complete a real sale. A pending card payment does not count as complete.'
                : setup.local
                  ? 'Open the matching tool, add the customer and work details, and save. Then return here to confirm it.'
                  : 'Open the matching tool, add the customer and work details, and save. Let cloud sync finish, then return here to confirm it.'}
            </p>
            <div className="button-row">
              <button type="button" className="button-primary" onClick={() => navigate(task_page)}>
                {TASK_BUTTONS[task_page]}
              </button>
              {task_page !== 'calendar' && !retail ? (
                <button type="button" className="button-secondary" onClick={() => navigate('calendar')}>
                  Save an appointment instead
                </button>
              ) : null}
              <button
                type="button"
                className="button-ghost"
                disabled={setup.checking || !setup.can_check}
                onClick={setup.check}
              >
                {setup.checking ? 'Checking saved work…' : 'Check my saved task'}
              </button>
            </div>
            <p className="muted">
              Setup is activated only after Ostrabel confirms a saved appointment, customer job, or paid sale. Opening a
              screen or importing a calendar does not mark this step complete.
            </p>
            {setup.can_check ? null : (
              <p className="muted">Sign in to confirm that your first task is saved to your shared business.</p>
            )}
          </>
        )}
      </div>
    ),
  };

  const previous = step_before(step);
  const next = step_after(step);
  return (
    <section className="setup-page stack">
      <header className="page-header">
        <div>
          <p className="eyebrow">GUIDED SETUP</p>
          <h1>{business.name}</h1>
          <p className="page-subtitle" role="status">
            {setup.saving
              ? 'Saving your place…'
              : journey
                ? 'Your place is saved on this device. Cloud sync carries saved setup choices to your other signed-in devices.'
                : 'Opening your saved setup…'}
          </p>
        </div>
      </header>
      <ol className="setup-steps">
        {SETUP_STEPS.map((entry, index) => (
          <li key={entry}>
            <button
              type="button"
              className={entry === step ? 'setup-step current' : 'setup-step'}
              aria-current={entry === step ? 'step' : undefined}
              disabled={!journey || setup.saving}
              onClick={() => go(entry)}
            >
              <span className="start-here-number">{index + 1}</span>
              <strong>{setup_step_titles[entry]}</strong>
              <span className="muted">{journey ? step_state(entry, journey, confirmed !== null) : ''}</span>
            </button>
          </li>
        ))}
      </ol>
      {setup.error ? <p role="alert">{setup.error}</p> : null}
      {journey ? <div className="setup-content card">{contents[step]}</div> : null}
      <footer className="button-row setup-footer">
        {previous ? (
          <button
            type="button"
            className="button-ghost"
            disabled={!journey || setup.saving}
            onClick={() => go(previous)}
          >
            Back
          </button>
        ) : null}
        {next ? (
          <button type="button" className="button-primary" disabled={!journey || setup.saving} onClick={() => go(next)}>
            Save &amp; continue
          </button>
        ) : null}
        {previous && next ? (
          <button
            type="button"
            className="button-secondary"
            disabled={!journey || setup.saving}
            onClick={() => go(next, true)}
          >
            Skip for now
          </button>
        ) : null}
        <button type="button" className="button-ghost" onClick={() => navigate('dashboard')}>
          Finish later
        </button>
      </footer>
    </section>
  );
}
