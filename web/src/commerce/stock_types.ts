// The data of the stock records. Every value is text, as in any record's data.

/** The data of an `inventory` record. */
export interface InventoryItem {
  item?: string;
  sku?: string;
  category?: string;
  location?: string;
  barcode?: string;
  size?: string;
  color?: string;
  /** "each", "quart", "liter", "gallon", "meter" or "kg". */
  unit?: string;
  /** Units in stock, never below 0. */
  on_hand?: string;
  /** Units promised to work, 0 to on hand. */
  reserved?: string;
  reorder_point?: string;
  cost?: string;
  price?: string;
  /** The preferred supplier's name. */
  supplier?: string;
  supplier_code?: string;
  purchase_unit?: string;
  /** Stock units per supplier pack, at least 1. */
  pack_size?: string;
  /** Version of the stock figures kept by the hosted service; absent means "0". */
  stock_version?: string;
  /** "1" once the item has sales history in the hosted checkout. */
  commerce_used?: string;
  [field: string]: string | undefined;
}

/** The data of a `stock-movements` record, written once and never edited. */
export interface StockMovement {
  /** Moment of posting, ISO-8601. */
  date: string;
  inventory_id: string;
  /** The operation's idempotency key; empty when the caller gave none. */
  source_id: string;
  sku: string;
  item: string;
  type: string;
  /** Signed quantity, rounded to 3 decimals. */
  quantity: string;
  balance_after: string;
  reserved_after: string;
  location: string;
  reference: string;
  notes: string;
}
