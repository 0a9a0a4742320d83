// One findable item of the global search: a record, a workflow, a workflow run or a page.
import type { CurrencyCode } from '../../money/currency';

export type SearchEntryKind = 'record' | 'workflow' | 'run' | 'page';

export interface SearchField {
  label: string;
  value: string;
}

/** A key a module's records are searched by, with its label and whether it holds amounts of money. */
export interface SearchedKey {
  key: string;
  label: string;
  money: boolean;
}

/**
 * A record's values as stored, from which its fields are made only when it is shown: each value
 * follows the position of its key in `keys` (the module's, shared by its records).
 */
export interface StoredFields {
  keys: readonly SearchedKey[];
  currency: CurrencyCode;
  values: readonly (number | string)[];
}

export interface SearchEntry {
  workspaceId: string;
  workspaceName: string;
  /** Record, workflow or run id; "page:" and the page id for pages. */
  id: string;
  /** The record's module; "workflows", "workflow-runs", or the page id for pages. */
  moduleId: string;
  kind: SearchEntryKind;
  title: string;
  /** The module label, "Workflows", "Workflow runs" or "Pages". */
  category: string;
  /** The fields shown (workflows, runs, pages), or a record's stored values they are made of. */
  fields: readonly SearchField[] | StoredFields;
  /** The normalised text a query is matched against. */
  text: string;
}
