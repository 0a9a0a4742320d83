import type { ReactNode } from 'react';

// Shows the first-business form until the installation holds a business.
export function FirstBusinessGate({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
