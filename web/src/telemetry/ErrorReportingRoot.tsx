import { useEffect, type ReactNode } from 'react';
import { relay_pending_crash_report } from './crash_relay';
import { install_error_hooks } from './error_hooks';

let relayed = false;

// Wraps the whole page: installs the page's error reporting and, once per page load, relays a
// pending native crash report.
export function ErrorReportingRoot({ children }: { children: ReactNode }) {
  useEffect(() => {
    const remove = install_error_hooks();
    if (!relayed) {
      relayed = true;
      void relay_pending_crash_report();
    }
    return remove;
  }, []);
  return <>{children}</>;
}
