// The window's uncaught errors and unhandled promise rejections, each reported without waiting.
import { report_operational_event } from './operational_events';

export function install_error_hooks(): () => void {
  const on_error = (event: ErrorEvent) => {
    const error: unknown = event.error;
    void report_operational_event({
      eventType: 'runtime_error',
      severity: 'error',
      errorCode: error instanceof Error ? error.name : 'ErrorEvent',
    });
  };
  const on_rejection = (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    void report_operational_event({
      eventType: 'unhandled_rejection',
      severity: 'error',
      errorCode: reason instanceof Error ? reason.name : 'PromiseRejection',
    });
  };
  window.addEventListener('error', on_error);
  window.addEventListener('unhandledrejection', on_rejection);
  return () => {
    window.removeEventListener('error', on_error);
    window.removeEventListener('unhandledrejection', on_rejection);
  };
}
