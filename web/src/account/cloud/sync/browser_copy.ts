// The browser's copy of the business data: four collections in local storage and the record store.
import type { Workspace } from '../../../data/types';
import type { DataSnapshot } from './types';

export async function read_browser_snapshot(): Promise<DataSnapshot> {
  throw new Error('not yet');
}

export async function write_browser_snapshot(
  snapshot: DataSnapshot,
  expected: DataSnapshot | null = null,
): Promise<void> {
  void [snapshot, expected];
  throw new Error('not yet');
}

export async function clear_browser_snapshot(): Promise<void> {
  throw new Error('not yet');
}

export function read_browser_workspaces(): Workspace[] {
  throw new Error('not yet');
}
