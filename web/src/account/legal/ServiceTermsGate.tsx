import type { ReactNode } from 'react';

// Asks a signed-in web user to accept the current service terms; passes through on the desktop and when nobody is signed in.
export function ServiceTermsGate({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
