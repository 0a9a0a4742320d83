// The Corrective Action Center: up to six explained problems, each with "Review" and, for
// most, "Prepare task", which creates one follow-up task and changes no source record.
import { useMemo, useRef, useState } from 'react';
import { known_currency } from '../../money/currency_display';
import { use_workspace_currency } from '../../money/use_workspace_currency';
import { failure_message } from '../../ui';
import type { DashboardPanelProps } from './BusinessPulse';
import type { CorrectiveAction } from './corrective_actions';
import { corrective_figures_of } from './dashboard_figures';
import { CORRECTIVE_LOAD_FAILED_PREFIX, PREPARE_FAILED, type DashboardRead } from './dashboard_loads';
import { NO_VALUE } from './pulse_view';
import { prepare_corrective_task } from './prepare_task';
import { use_dashboard_read, use_read_figures } from './use_dashboard_read';

const SHOWN_ACTIONS = 6;

export function CorrectiveActionsPanel({ workspace, navigate }: DashboardPanelProps) {
  const [refresh, set_refresh] = useState(0);
  const read = use_dashboard_read(workspace.id, refresh);
  const currency = known_currency(use_workspace_currency(workspace.id));
  // The actions name amounts: they are worked out once the currency is known, once per read.
  const work_out = useMemo(
    () => (currency === null ? null : (loaded: DashboardRead) => corrective_figures_of(loaded, currency)),
    [currency],
  );
  const worked = use_read_figures(workspace.id, read.loaded, work_out);
  const failed = read.failed ?? worked.failed;
  const [notice, set_notice] = useState('');
  const [task_error, set_task_error] = useState('');
  const [preparing, set_preparing] = useState<string | null>(null);
  const busy = useRef(false);

  const model = currency === null ? null : worked.figures;
  const scanning = model === null;

  const prepare = async (action: CorrectiveAction) => {
    if (busy.current) return;
    busy.current = true;
    set_preparing(action.id);
    set_notice('');
    set_task_error('');
    try {
      const message = await prepare_corrective_task(workspace.id, action);
      if (message) set_notice(message);
      set_refresh((count) => count + 1);
    } catch (error) {
      set_task_error(failure_message(error, PREPARE_FAILED));
    } finally {
      busy.current = false;
      set_preparing(null);
    }
  };

  return (
    <section className="card corrective-actions stack" aria-label="Corrective Action Center">
      <header className="pulse-head">
        <div>
          <p className="eyebrow">CORRECTIVE ACTION CENTER</p>
          <h2>Turn problems into owner-approved fixes.</h2>
          <p className="muted">
            Ostrabel explains the issue, points to the likely cause, and prepares a safe next action. Nothing is changed
            until you approve it.
          </p>
        </div>
        <div className="pulse-health">
          <span className="stat-label">Actionable</span>
          <strong className="pulse-score">{model && failed === null ? model.actions.length : NO_VALUE}</strong>
          {model && failed === null ? <span>{`${model.critical} critical · ${model.attention} attention`}</span> : null}
        </div>
      </header>
      {notice ? (
        <p className="status-text success corrective-notice" role="status">
          <span aria-hidden="true">✓</span> {notice}
          <button type="button" className="button-ghost" aria-label="Clear notice" onClick={() => set_notice('')}>
            ×
          </button>
        </p>
      ) : null}
      {failed !== null ? (
        <p className="alert" role="alert">
          {CORRECTIVE_LOAD_FAILED_PREFIX + failed}
        </p>
      ) : null}
      {task_error ? (
        <p className="alert" role="alert">
          {task_error}
        </p>
      ) : null}
      {failed !== null ? null : scanning || !model ? (
        <p className="status-text">Scanning cash, sales, work readiness, materials, and workspace currency…</p>
      ) : model.actions.length === 0 ? (
        <div>
          <strong>No corrective action needed right now.</strong>
          <p className="muted">
            Ostrabel is not seeing overdue cash, stale sales, material risk, or near-term work-readiness problems.
          </p>
        </div>
      ) : (
        <ul className="corrective-list">
          {model.actions.slice(0, SHOWN_ACTIONS).map((action) => (
            <li key={action.id} className={`corrective-card level-${action.level}`}>
              <span className={`badge ${action.level === 'critical' ? 'danger' : 'warning'}`}>
                {action.level === 'critical' ? 'Critical' : 'Attention'}
              </span>
              <strong>{action.title}</strong>
              <p>
                <span className="corrective-term">Likely cause:</span> {action.cause}
              </p>
              <p>
                <span className="corrective-term">Recommended fix:</span> {action.recommendation}
              </p>
              <div className="button-row">
                <button type="button" className="button-ghost" onClick={() => navigate(action.moduleId)}>
                  Review
                </button>
                {action.taskTitle ? (
                  <button
                    type="button"
                    className="button-primary"
                    disabled={preparing !== null}
                    onClick={() => void prepare(action)}
                  >
                    Prepare task
                  </button>
                ) : null}
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
