// What a refusal of the database tells the caller: this system's sentence and code, never the
// database's own words (which name tables, constraints and policies).
import { describe, expect, it } from 'vitest';
import { ApiError, from_database_error } from '../src/errors.js';

const database_error = (fields: Record<string, string>) => Object.assign(new Error(fields.message ?? ''), fields);

describe('refusals of the database', () => {
  it.each([
    [
      'a duplicate key',
      {
        code: '23505',
        message: 'duplicate key value violates unique constraint "workflow_runs_idempotency_key_key"',
        detail: 'Key (workspace_id, idempotency_key)=(ws_a, k) already exists.',
        constraint: 'workflow_runs_idempotency_key_key',
        routine: '_bt_check_unique',
      },
      409,
      'A record with the same key already exists.',
    ],
    [
      'a reference to a row of another business',
      {
        code: '23503',
        message:
          'insert or update on table "workflow_runs" violates foreign key constraint "workflow_runs_workflow_fkey"',
        detail: 'Key (workflow_id, workspace_id)=(wf, ws) is not present in table "workflows".',
        routine: 'ri_ReportViolation',
      },
      409,
      'This change refers to a record that is not in this business.',
    ],
    [
      'a refusal of row-level security',
      {
        code: '42501',
        message: 'new row violates row-level security policy for table "module_records"',
        routine: 'ExecWithCheckOptions',
      },
      403,
      'You do not have permission to make this change in this business.',
    ],
    [
      'a missing value',
      {
        code: '23502',
        message: 'null value in column "data_json" of relation "module_records" violates not-null constraint',
        routine: 'ExecConstraints',
      },
      400,
      'A required value is missing.',
    ],
    [
      'a key too long to index',
      {
        code: '54000',
        message: 'index row size 3000 exceeds btree version 4 maximum 2704 for index "module_records_pkey"',
        routine: '_bt_check_third_page',
      },
      400,
      'A value is too large.',
    ],
    [
      'an overlapping appointment, named as the page looks for it',
      {
        code: '23P01',
        message: 'conflicting key value violates exclusion constraint "calendar_employee_no_overlap"',
        constraint: 'calendar_employee_no_overlap',
        routine: 'check_exclusion_or_unique_constraint',
      },
      409,
      'This employee already has an overlapping appointment (calendar_employee_no_overlap).',
    ],
    [
      'a deadlock that stayed after the retries',
      {
        code: '40P01',
        message: 'deadlock detected',
        detail: 'Process 1 waits for ShareLock on transaction 2',
        routine: 'DeadLockReport',
      },
      503,
      'This change collided with another one made at the same moment. Try again.',
    ],
    [
      'a statement over its time limit',
      { code: '57014', message: 'canceling statement due to statement timeout', routine: 'ProcessInterrupts' },
      503,
      'The request took too long and was stopped. Try again in a moment.',
    ],
    [
      'a connection ended by the server',
      { code: '57P01', message: 'terminating connection due to administrator command', routine: 'ProcessInterrupts' },
      503,
      'The cloud service lost its connection to the database. Try again in a moment.',
    ],
    [
      'a connection lost without a code',
      { message: 'Connection terminated unexpectedly' },
      503,
      'The cloud service lost its connection to the database. Try again in a moment.',
    ],
  ])('%s', (_name, fields, status, message) => {
    const refusal = from_database_error(database_error(fields), true);
    expect([refusal.status, refusal.message, refusal.details, refusal.hint]).toEqual([status, message, null, null]);
  });

  it("keeps the words of this system's own procedures, with their details", () => {
    const refusal = from_database_error(
      database_error({
        code: '23505',
        message: 'This request was already sent with different details.',
        detail: 'Retry with the details first sent, or start a new request.',
        routine: 'exec_stmt_raise',
      }),
      true,
    );
    expect(refusal.body()).toEqual({
      code: '23505',
      message: 'This request was already sent with different details.',
      details: 'Retry with the details first sent, or start a new request.',
      hint: null,
    });
  });

  it('answers 401 instead of 403 to a caller who is not signed in', () => {
    const refusal = from_database_error(
      database_error({ code: '42501', message: 'permission denied for table x' }),
      false,
    );
    expect([refusal.status, refusal.code]).toEqual([401, '42501']);
  });

  it('answers anything unexpected with a 500 that says nothing of the inside', () => {
    const refusal = from_database_error(
      database_error({ code: 'XX000', message: 'could not open file "base/1/2"' }),
      true,
    );
    expect(refusal.body()).toEqual({
      code: 'XX000',
      message: 'The backend could not complete the request.',
      details: null,
      hint: null,
    });
  });

  it('passes refusals of the gateway itself unchanged', () => {
    const own = new ApiError(401, 'PGRST301', 'JWT expired');
    expect(from_database_error(own, true)).toBe(own);
  });
});
