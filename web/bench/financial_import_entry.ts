// What the import benchmark runs inside the desktop window: the financial CSV import action and
// the store, bundled from this checkout's sources.
export { import_financial_csv } from '../src/import/financial_csv/import_financial_csv';
export { create_local_schema, create_workflow, create_workspace } from '../src/data/store';
export { core_modules } from '../src/data/catalogue';
