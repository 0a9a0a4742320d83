// A business in the browser back end of the data store, for tests of the stock rules.
import { IDBFactory } from 'fake-indexeddb';
import { create_workspace, list_module_records } from '../data/store';
import type { ModuleRecord, RecordData } from '../data/types';
import { add_record } from './workflow_fixtures';

/** Empties browser storage: local storage and a new in-memory IndexedDB. */
export function empty_browser_store(): void {
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
}

/** Empties browser storage and creates one business; answers its id. */
export async function fresh_business(): Promise<string> {
  empty_browser_store();
  return (await create_workspace('Harbor Plumbing', 'Plumbing')).id;
}

export function add_item(workspaceId: string, data: RecordData): Promise<ModuleRecord> {
  return add_record(workspaceId, 'inventory', data);
}

/** The stored record with this id, as the store lists it now. */
export async function stored_record(workspaceId: string, moduleId: string, id: string): Promise<ModuleRecord> {
  const row = (await list_module_records(workspaceId, moduleId)).find((record) => record.id === id);
  if (!row) throw new Error(`no ${moduleId} record ${id}`);
  return row;
}

export async function stored_data(workspaceId: string, moduleId: string, id: string): Promise<RecordData> {
  return JSON.parse((await stored_record(workspaceId, moduleId, id)).data_json) as RecordData;
}

/** The business's stock movements' data, oldest first (the browser store keeps the newest first). */
export async function movement_data(workspaceId: string): Promise<RecordData[]> {
  const rows = await list_module_records(workspaceId, 'stock-movements');
  return rows
    .slice()
    .reverse()
    .map((row) => JSON.parse(row.data_json) as RecordData);
}
