import { Component, type ErrorInfo, type ReactNode } from 'react';
import { report_operational_event } from '../../telemetry/operational_events';
import './chrome.css';

const MAX_REOPEN_ATTEMPTS = 2;

interface State {
  failed: boolean;
  attempts: number;
}

/** Catches a screen that fails to render and offers ways back without losing saved work. */
export class ScreenErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { failed: false, attempts: 0 };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  componentDidCatch(_error: unknown, info: ErrorInfo): void {
    void report_operational_event({
      eventType: 'screen_failure',
      feature: 'application',
      severity: 'critical',
      errorCode: 'RENDER_FAILURE',
      stack: info.componentStack ?? '',
    });
  }

  private reopen = () => {
    this.setState((state) => ({ failed: false, attempts: state.attempts + 1 }));
  };

  private go_to_dashboard = () => {
    window.location.hash = 'page=dashboard';
    window.location.reload();
  };

  render() {
    if (!this.state.failed) return this.props.children;
    const exhausted = this.state.attempts >= MAX_REOPEN_ATTEMPTS;
    return (
      <section className="screen-error panel" role="alert">
        <h1>This screen could not open</h1>
        <p>
          Try reopening it. Saved records are not deleted. Reopen the same form to check for a recoverable draft;
          unsaved files may need to be selected again.
        </p>
        {exhausted ? (
          <p>Reopening did not resolve it. Contact support with the page name and what you were doing.</p>
        ) : null}
        <div className="button-row">
          <button type="button" className="button-primary" onClick={this.reopen} disabled={exhausted}>
            Try reopening this screen
          </button>
          <button type="button" className="button-ghost" onClick={() => window.location.reload()}>
            Reload Ostrabel
          </button>
          <button type="button" className="button-ghost" onClick={this.go_to_dashboard}>
            Go to dashboard
          </button>
          <button
            type="button"
            className="button-ghost"
            onClick={() => window.dispatchEvent(new Event('lindenvale:open-help'))}
          >
            Open support
          </button>
        </div>
      </section>
    );
  }
}
