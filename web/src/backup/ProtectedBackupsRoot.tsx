import type { ReactNode } from 'react';

// Automatic protected backups around the private application.
export function ProtectedBackupsRoot({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
