// A stand-in for the photo service as the writing sections call it: it keeps one report,
// answers the commands and workflow actions they send and records every call.
import type { PhotoReport } from '../report_types';
import type { ReviewedOperation } from '../reviewed_operation';

export interface FakeVision {
  request: (operation: string, body: object) => Promise<unknown>;
  calls: Array<{ operation: string; body: Record<string, unknown> }>;
  report: () => PhotoReport;
}

export interface FakeVisionOptions {
  /** Answers a workflow action instead of the default; return undefined to fall through. */
  workflow?: (action: string, body: Record<string, unknown>) => unknown;
  draft?: unknown;
  photos?: unknown[];
}

export function fake_vision(start: PhotoReport, options: FakeVisionOptions = {}): FakeVision {
  let report = start;
  const calls: FakeVision['calls'] = [];
  const next = (change: Partial<PhotoReport>) => {
    report = { ...report, ...change, revision: report.revision + 1 };
    return report;
  };
  const request = async (operation: string, raw: object) => {
    const body = raw as Record<string, unknown>;
    calls.push({ operation, body });
    const payload = (body.payload ?? {}) as Record<string, unknown>;
    if (operation === 'report') return { report, photos: options.photos ?? [] };
    if (operation === 'draft') return options.draft;
    if (
      body.revision !== null &&
      body.revision !== undefined &&
      operation === 'command' &&
      body.revision !== report.revision
    ) {
      throw new Error('This report changed since you opened it. Reload the saved report before saving.');
    }
    if (operation === 'command') {
      if (body.action === 'save') return { result: next({ content: payload.content as PhotoReport['content'] }) };
      if (body.action === 'approve') {
        return {
          result: next({
            content: payload.content as PhotoReport['content'],
            status: 'approved',
            approved_at: '2026-12-14T16:00:00.000Z',
            approved_by: 'Sam Owner',
          }),
        };
      }
      if (body.action === 'follow_up') return { result: { task_id: 'rec_task' } };
    }
    if (operation === 'workflow') {
      const answered = options.workflow?.(String(body.action), body);
      if (answered !== undefined) return { result: answered };
      if (body.action === 'operation') return { result: null };
    }
    throw new Error(`No answer for ${operation} ${String(body.action)}`);
  };
  return { request, calls, report: () => report };
}

export function operation_fixture(change: Partial<ReviewedOperation> = {}): ReviewedOperation {
  return {
    report_id: '3f2a9c1e-77aa-4b1c-9d0e-1234567890ab',
    workspace_id: 'ws_1',
    revision: 1,
    status: 'review',
    reviewed_at: null,
    error: '',
    plan: {
      actions: { stock: true, work_order: true, invoice: false, job: false, follow_up: false },
      job_number: 'J-1001',
      work_order_number: 'WO-7',
      parts: [{ id: 'l1', sku: 'IGN-1', item: 'Igniter', quantity: '1', stock_unit: '', unit_price: '24.50' }],
      parts_total: '24.50',
      currency: 'USD',
      work_performed: 'Replaced the igniter.',
      follow_up: '',
    },
    steps: {},
    ...change,
  };
}
