// The owner's home view: health score, Today's Owner Brief, ten headline figures, the focus
// queue and the operating radar, computed on this device from the business's records.
import { useMemo } from 'react';
import type { Workspace } from '../../data/types';
import { known_currency } from '../../money/currency_display';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { pulse_of_tally, type FocusItem } from './business_pulse';
import { pulse_figures_of } from './dashboard_figures';
import { PULSE_LOAD_FAILED_PREFIX } from './dashboard_loads';
import { use_dashboard_read, use_read_figures } from './use_dashboard_read';
import { owner_brief } from './owner_brief';
import { NO_VALUE, pulse_figures, radar_rows } from './pulse_view';
import './dashboard.css';

export interface DashboardPanelProps {
  workspace: Workspace;
  /** Opens a module's page by id. */
  navigate: (page: string) => void;
}

const LEVEL_TAGS: Record<FocusItem['level'], string> = {
  critical: 'Do first',
  attention: 'Handle today',
  opportunity: 'Opportunity',
};

export function BusinessPulse({ workspace, navigate }: DashboardPanelProps) {
  const read = use_dashboard_read(workspace.id);
  // The counts are worked out once per read; only their texts wait for the currency.
  const worked = use_read_figures(workspace.id, read.loaded, pulse_figures_of);
  const failed = read.failed ?? worked.failed;
  const currency_state = use_workspace_currency(workspace.id);
  const currency = known_currency(currency_state);

  const figures_of_read = worked.figures;
  const computed = useMemo(() => {
    if (!figures_of_read || failed !== null) return null;
    const { tally, activity, at } = figures_of_read;
    const pulse = pulse_of_tally(tally, currency ?? 'USD');
    return { pulse, activity, brief: owner_brief(pulse.healthScore, pulse.healthLabel, pulse.focusItems, at) };
  }, [figures_of_read, failed, currency]);

  const pulse = computed?.pulse ?? null;
  const loading = computed === null && failed === null;
  // The brief names amounts: it waits for the currency too.
  const brief_loading = loading || currency === null;
  const figures = pulse_figures({ pulse, activity: computed?.activity ?? null, currency });
  const band = pulse ? pulse.healthBand : 'unknown';

  return (
    <section className="business-pulse stack" aria-label="Business Pulse">
      <header className="pulse-head">
        <div>
          <p className="eyebrow">BUSINESS PULSE</p>
          <h2>What needs your attention now</h2>
          <p className="muted">
            Ostrabel scans the active workspace locally and turns scattered records into a prioritized operating view.
          </p>
        </div>
        <div className={`pulse-health band-${band}`}>
          <span className="stat-label">Health score</span>
          <strong className="pulse-score">{pulse ? pulse.healthScore : NO_VALUE}</strong>
          <span>{pulse ? pulse.healthLabel : failed !== null ? NO_VALUE : 'Scanning…'}</span>
        </div>
      </header>

      {failed !== null ? (
        <p className="alert" role="alert">
          {PULSE_LOAD_FAILED_PREFIX + failed}
        </p>
      ) : null}

      {failed === null ? (
        <section className="card owner-brief" aria-label="Today's Owner Brief">
          <p className="eyebrow">
            TODAY&apos;S OWNER BRIEF <span className="owner-brief-date">{computed?.brief.dateLabel ?? ''}</span>
          </p>
          <h3>{brief_loading || !computed ? 'Building today’s plan…' : computed.brief.headline}</h3>
          <p>
            {brief_loading || !computed
              ? 'Ostrabel is ranking the active workspace by urgency, customer impact, cash, and readiness.'
              : computed.brief.summary}
          </p>
          <p className="muted">
            Priorities use fixed rules and the records in this workspace. Review the underlying records before acting.
          </p>
          {brief_loading || !computed ? (
            <p className="status-text">Prioritizing today’s work…</p>
          ) : computed.brief.top.length === 0 ? (
            <div className="owner-brief-clear">
              <strong>Operating queue clear</strong>
              <p className="muted">Keep working the normal schedule and update records as new work arrives.</p>
            </div>
          ) : (
            <ol className="owner-brief-top">
              {computed.brief.top.map((item, index) => (
                <li key={item.id}>
                  <button
                    type="button"
                    className={`focus-button level-${item.level}`}
                    onClick={() => navigate(item.moduleId)}
                  >
                    <span className="focus-rank">{index + 1}</span>
                    <span className="focus-tag">{LEVEL_TAGS[item.level]}</span>
                    <strong>{item.title}</strong>
                    <span className="muted">{item.detail}</span>
                    <span className="focus-action">{`${item.action} →`}</span>
                  </button>
                </li>
              ))}
            </ol>
          )}
        </section>
      ) : null}

      <div className="pulse-figures">
        {figures.map((figure) => (
          <button
            key={figure.label}
            type="button"
            className="stat-card pulse-figure"
            disabled={figure.disabled}
            onClick={() => navigate(figure.moduleId)}
          >
            <span className="stat-label">{figure.label}</span>
            <span className="stat-value">{figure.value}</span>
            <span className="muted">{figure.detail}</span>
          </button>
        ))}
      </div>

      {failed === null ? (
        <div className="pulse-columns">
          <section className="card focus-queue" aria-label="Focus queue">
            <p className="eyebrow">FOCUS QUEUE</p>
            <h3>Next best actions</h3>
            {pulse ? <p className="muted">{`${pulse.focusItems.length} priorities`}</p> : null}
            {loading || !pulse ? (
              <p className="status-text">
                Scanning tasks, money, leads, inventory, purchasing, work readiness, and schedule…
              </p>
            ) : pulse.focusItems.length === 0 ? (
              <div>
                <strong>Nothing urgent right now.</strong>
                <p className="muted">
                  Your current records do not show overdue work, overdue invoices, stalled leads, uncovered purchasing
                  demand, or work-order readiness problems.
                </p>
              </div>
            ) : (
              <ul className="focus-list">
                {pulse.focusItems.slice(0, 5).map((item) => (
                  <li key={item.id}>
                    <button
                      type="button"
                      className={`focus-button level-${item.level}`}
                      onClick={() => navigate(item.moduleId)}
                    >
                      <strong>{item.title}</strong>
                      <span className="muted">{item.detail}</span>
                      <span className="focus-action">{`${item.action} →`}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>

          <section className="card operating-radar" aria-label="Operating radar">
            <p className="eyebrow">OPERATING RADAR</p>
            <h3>Where the business stands</h3>
            {pulse ? (
              <dl className="radar-rows">
                {radar_rows(pulse).map((row) => (
                  <div key={row.label}>
                    <dt>{row.label}</dt>
                    <dd>{row.value}</dd>
                  </div>
                ))}
              </dl>
            ) : null}
            <div className="radar-note">
              <strong>Local intelligence</strong>
              <p className="muted">
                This view is calculated from business data on this device. No cloud AI is required.
              </p>
            </div>
          </section>
        </div>
      ) : null}
    </section>
  );
}
