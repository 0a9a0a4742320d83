// One findable item of the global search: a record, a workflow, a workflow run or a page.

export type SearchEntryKind = 'record' | 'workflow' | 'run' | 'page';

export interface SearchField {
  label: string;
  value: string;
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
  fields: readonly SearchField[];
  /** The normalised text a query is matched against. */
  text: string;
}
