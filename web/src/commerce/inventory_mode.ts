// Which stock back end the inventory engine uses for a call.
//
// Local mode (the desktop program always, and the browser when nobody is signed in
// to the hosted service) computes stock figures in the page and writes them through
// the data store. Shared mode hands every stock operation to the hosted commerce
// service. The hosted transport registers itself here; until it does, every call
// runs in local mode.
import type { ModuleRecord, RecordData } from '../data/types';

/** The request of one movement in shared mode (fields of the hosted `stock_adjust`). */
export interface SharedStockAdjustRequest {
  workspaceId: string;
  inventory_id: string;
  type: string;
  quantity: number;
  source_id: string;
  reference: string;
  notes: string;
  expected_version?: string;
}

/** The hosted answer to a shared `stock_adjust`, already merged into the browser store. */
export interface SharedStockAdjustResult {
  row: ModuleRecord;
  movement: ModuleRecord;
  data: RecordData;
}

/** A product save in shared mode (fields of the hosted `product`). */
export interface SharedProductRequest {
  workspaceId: string;
  id: string;
  data: RecordData;
}

export interface SharedInventoryService {
  /** True when this call must go to the hosted service (may fail, e.g. when signed out). */
  uses_shared_inventory(): boolean | Promise<boolean>;
  stock_adjust(request: SharedStockAdjustRequest): Promise<SharedStockAdjustResult>;
  /** Saves a product's record; answers the record as the hosted service keeps it, already merged. */
  product(request: SharedProductRequest): Promise<ModuleRecord>;
  /** The hosted billing path of a job (`path` "checkout" when billed through checkout). */
  job_billing(workspaceId: string, jobId: string): Promise<{ path?: unknown }>;
}

let sharedService: SharedInventoryService | null = null;

/** Registers (or with null removes) the hosted back end of shared mode. */
export function register_shared_inventory_service(service: SharedInventoryService | null): void {
  sharedService = service;
}

/** The hosted back end when this call runs in shared mode, else null (local mode). */
export async function shared_inventory_service(): Promise<SharedInventoryService | null> {
  if (!sharedService) return null;
  return (await sharedService.uses_shared_inventory()) ? sharedService : null;
}

/** Whether stock is shared through the hosted service for this call. */
export async function uses_shared_inventory(): Promise<boolean> {
  return (await shared_inventory_service()) !== null;
}
