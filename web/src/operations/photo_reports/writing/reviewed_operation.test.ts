import { describe, expect, it, vi } from 'vitest';
import {
  confirm_reviewed_operation,
  operation_calls,
  operation_of,
  type ReviewedOperation,
} from './reviewed_operation';

function op(change: Partial<ReviewedOperation> = {}): ReviewedOperation {
  return {
    report_id: 'r1',
    workspace_id: 'ws_1',
    revision: 1,
    status: 'ready',
    reviewed_at: '2026-12-14T16:00:00.000Z',
    error: '',
    plan: {
      actions: { stock: true, work_order: true, invoice: false, job: false, follow_up: false },
      job_number: 'J-1',
      work_order_number: 'WO-1',
      parts: [],
      parts_total: '0',
      currency: 'USD',
      work_performed: '',
      follow_up: '',
    },
    steps: {},
    ...change,
  };
}

/** A fake service: the fetched operation, then the answers of each `advance` in turn. */
function service(first: ReviewedOperation | null, answers: Array<ReviewedOperation | null>) {
  const advance = vi.fn(async () => answers.shift() ?? null);
  return { calls: { fetch: async () => first, advance }, advance };
}

describe('confirm_reviewed_operation', () => {
  it('moves a ready operation forward until it completes, showing every answer', async () => {
    const { calls, advance } = service(op(), [op({ revision: 2 }), op({ revision: 3, status: 'completed' })]);
    const shown: number[] = [];
    const end = await confirm_reviewed_operation(calls, (operation) => shown.push(operation.revision));
    expect(end.status).toBe('completed');
    expect(shown).toEqual([1, 2, 3]);
    expect(advance.mock.calls).toEqual([[1], [2]]);
  });

  it.each([
    {
      case: 'no saved operation',
      first: null,
      answers: [],
      message: 'Prepare and review the operational changes first.',
    },
    {
      case: 'no answer',
      first: op(),
      answers: [null],
      message: 'Operation confirmation was incomplete. Reload the saved operation before retrying.',
    },
    {
      case: 'an answer for another report',
      first: op(),
      answers: [op({ revision: 2, report_id: 'r2' })],
      message: 'Operation confirmation was incomplete. Reload the saved operation before retrying.',
    },
    {
      case: 'an answer for another business',
      first: op(),
      answers: [op({ revision: 2, workspace_id: 'ws_2' })],
      message: 'Operation confirmation was incomplete. Reload the saved operation before retrying.',
    },
    {
      case: 'ready again at the same revision',
      first: op(),
      answers: [op({ revision: 1 })],
      message: 'Progress could not be confirmed. Reload the saved operation before retrying.',
    },
    {
      case: 'ready again at a lower revision',
      first: op({ revision: 5 }),
      answers: [op({ revision: 4 })],
      message: 'Progress could not be confirmed. Reload the saved operation before retrying.',
    },
  ])('stops on $case', async ({ first, answers, message }) => {
    const { calls } = service(first, [...answers]);
    await expect(confirm_reviewed_operation(calls, () => {})).rejects.toThrow(message);
  });

  it('stops after six rounds while the operation stays ready', async () => {
    const answers = Array.from({ length: 10 }, (_, n) => op({ revision: n + 2 }));
    const { calls, advance } = service(op(), answers);
    await expect(confirm_reviewed_operation(calls, () => {})).rejects.toThrow(
      'The saved operation needs another progress check. Retry to continue.',
    );
    expect(advance).toHaveBeenCalledTimes(6);
  });

  it('completes on the sixth round', async () => {
    const answers = [
      ...Array.from({ length: 5 }, (_, n) => op({ revision: n + 2 })),
      op({ revision: 7, status: 'completed' }),
    ];
    const { calls, advance } = service(op(), answers);
    await expect(confirm_reviewed_operation(calls, () => {})).resolves.toMatchObject({ status: 'completed' });
    expect(advance).toHaveBeenCalledTimes(6);
  });

  it('leaves an operation that needs review alone', async () => {
    const { calls, advance } = service(op({ status: 'needs_review' }), []);
    await expect(confirm_reviewed_operation(calls, () => {})).resolves.toMatchObject({ status: 'needs_review' });
    expect(advance).not.toHaveBeenCalled();
  });
});

describe('operation calls', () => {
  it('sends each workflow action with the revision it was based on', async () => {
    const call = vi.fn(async () => ({ result: op() }));
    const calls = operation_calls(call, { id: 'r1' });
    await calls.fetch();
    await calls.prepare(4, { stock: true, work_order: false, invoice: false, job: false, follow_up: false });
    await calls.confirm(1);
    await calls.advance(2);
    expect(call.mock.calls).toEqual([
      ['workflow', { action: 'operation', report_id: 'r1', revision: null }],
      [
        'workflow',
        {
          action: 'prepare',
          report_id: 'r1',
          revision: 4,
          payload: { actions: { stock: true, work_order: false, invoice: false, job: false, follow_up: false } },
        },
      ],
      ['workflow', { action: 'confirm', report_id: 'r1', revision: 1, payload: { reviewed: true } }],
      ['workflow', { action: 'advance', report_id: 'r1', revision: 2 }],
    ]);
  });

  it('reads no operation from an empty or partial answer', () => {
    expect(operation_of(null)).toBeNull();
    expect(operation_of({ report_id: 'r1', revision: 1, status: 'odd' })).toBeNull();
    expect(
      operation_of({ report_id: 'r1', revision: 1, status: 'review', steps: { stock: { completed_at: 'T' } } }),
    ).toMatchObject({
      steps: { stock: 'T' },
      plan: { actions: { stock: false } },
    });
  });
});
