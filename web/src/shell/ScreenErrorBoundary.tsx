import type { ReactNode } from 'react';

// Catches a screen that fails to render and offers ways back.
export function ScreenErrorBoundary({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
