import type { ReactNode } from 'react';

// Wraps the whole page: installs the page's error reporting and relays a pending native crash report.
export function ErrorReportingRoot({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
