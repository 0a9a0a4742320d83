// Engine runs that fail after a stored import are counted, not fatal.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { core_modules } from '../../data/catalogue';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { run_workflow_engine_for_records } from '../../workflows/engine';
import { stored_records } from '../../test/workflow_fixtures';
import { import_financial_csv } from './import_financial_csv';
import { desktop_business_each_test } from '../../test/desktop_business';

vi.mock('../../workflows/engine', () => ({ run_workflow_engine_for_records: vi.fn() }));

const expenses = core_modules.find((module) => module.id === 'expenses') as ModuleDefinition;

describe('engine runs after an import', () => {
  const biz = desktop_business_each_test();
  afterEach(() => {
    vi.mocked(run_workflow_engine_for_records).mockReset();
  });

  it('counts a run that failed and one whose hand-off failed, and runs them all in file order', async () => {
    vi.mocked(run_workflow_engine_for_records).mockResolvedValueOnce([
      { report: { handoffFailures: [] } },
      { error: new Error('busy') },
      { report: { handoffFailures: ['No invoice.'] } },
    ]);
    const file = new Blob(['vendor,amount,date\nAcme,5,2026-01-02\nBeta,6,\nCoda,7,']);
    const result = await import_financial_csv(biz.workspace_id, expenses, file);
    expect(result.notice).toBe(
      'Imported 3 validated records as one batch. 2 records could not run automations; review Workflow Runs and retry them.',
    );
    expect(stored_records(biz.db, 'expenses').map((record) => record.data.vendor)).toEqual(['Acme', 'Beta', 'Coda']);
    expect(vi.mocked(run_workflow_engine_for_records).mock.calls).toHaveLength(1);
    const [events] = vi.mocked(run_workflow_engine_for_records).mock.calls[0];
    expect(events.map((event) => event.after.vendor)).toEqual(['Acme', 'Beta', 'Coda']);
  });
});
