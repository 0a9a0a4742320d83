// The query and hash of the page's address, followed as they change (hash routes, history
// steps), so the root can switch between public pages and the private application.
import { useSyncExternalStore } from 'react';

export interface Address {
  query: string;
  hash: string;
}

function subscribe(changed: () => void): () => void {
  window.addEventListener('hashchange', changed);
  window.addEventListener('popstate', changed);
  return () => {
    window.removeEventListener('hashchange', changed);
    window.removeEventListener('popstate', changed);
  };
}

// One text per address, so that React sees an unchanged address as the same snapshot.
function snapshot(): string {
  return `${window.location.search}\n${window.location.hash}`;
}

function useAddress(): Address {
  const text = useSyncExternalStore(subscribe, snapshot);
  const [query, hash] = text.split('\n');
  return { query, hash };
}

// The name screens call it by; the hook itself is named as React's rules of hooks expect.
export const use_address = useAddress;
