import { useMemo } from 'react';
import { is_desktop_runtime } from '../../host/runtime';
import { modules_for_industry } from '../../data/catalogue';
import type { Workspace } from '../../data/types';
import { use_record_counts } from '../business_profile/use_record_counts';
import { OPEN_TEAM_EVENT } from '../team/team_rules';
import { start_checklist } from './setup_rules';
import '../business_profile/business_profile.css';

export interface GetStartedChecklistProps {
  business: Workspace;
  navigate: (page: string) => void;
  owner: boolean;
  /** The business's modules, when the caller has them (else those of its type). */
  moduleIds?: readonly string[];
}

const COUNT_FAILED = 'Open Customers or Jobs to check your saved records.';

/** The home page's short start list, ticked off by the business's saved customers and jobs. */
export function GetStartedChecklist({ business, navigate, owner, moduleIds }: GetStartedChecklistProps) {
  const ids = useMemo(
    () => moduleIds ?? modules_for_industry(business.industry).map((module) => module.id),
    [moduleIds, business.industry],
  );
  const { counts, failed } = use_record_counts(business.id, 'contacts,jobs');
  const checklist = start_checklist(business.industry, ids, {
    contacts: counts?.contacts ?? 0,
    jobs: counts?.jobs ?? 0,
  });
  return (
    <section className="get-started card stack" aria-label="Start checklist">
      <p className="eyebrow">START HERE</p>
      <h2>{checklist.heading}</h2>
      {failed !== null ? <p role="alert">{COUNT_FAILED}</p> : null}
      <ol className="start-here-actions">
        {checklist.items.map((item, index) => (
          <li key={item.module}>
            <button type="button" className="card checklist-item" onClick={() => navigate(item.module)}>
              <span className="start-here-number">{item.done ? '✓' : index + 1}</span>
              <strong>{item.title}</strong>
              <span className="muted">{item.done ? 'Records added · Open and review' : item.detail}</span>
            </button>
          </li>
        ))}
      </ol>
      <button type="button" className="button-secondary" onClick={() => navigate('switch-center')}>
        Switch Center · import customers and products
      </button>
      {owner ? (
        <details>
          <summary>
            {is_desktop_runtime()
              ? 'Connect existing tools (optional)'
              : 'Invite your team or connect existing tools (optional)'}
          </summary>
          <div className="button-row">
            {is_desktop_runtime() ? null : (
              <button
                type="button"
                className="button-ghost"
                onClick={() => window.dispatchEvent(new Event(OPEN_TEAM_EVENT))}
              >
                Invite your team
              </button>
            )}
            <button type="button" className="button-ghost" onClick={() => navigate('businesses')}>
              Connect website, calendar and other tools
            </button>
            {ids.includes('invoices') ? (
              <button type="button" className="button-ghost" onClick={() => navigate('invoices')}>
                Import invoices from CSV
              </button>
            ) : null}
          </div>
        </details>
      ) : null}
    </section>
  );
}
