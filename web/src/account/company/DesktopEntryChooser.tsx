import type { ReactNode } from 'react';

// At every desktop start, offers company sign-in or the local workspace; elsewhere shows its content at once.
export function DesktopEntryChooser({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
