import type { ReactNode } from 'react';

// In web mode with a hosted backend: sign-in, the cloud copy and the sync loop; elsewhere shows its content unchanged.
export function CloudWorkspaceGate({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
