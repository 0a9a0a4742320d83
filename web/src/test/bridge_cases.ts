// The shared bridge cases of tests/fixtures/bridge: each file is a sequence of host command calls
// with the answer or failure text the host gives. They run against the fake desktop host in the
// page's tests and against the real executable in a desktop test, so that the two cannot drift.
//
// A case file: { "about": "...", "steps": [step, ...] } where a step is
//   { "cmd": "sql.select", "args": {...}, "answer": <value> }   the call answers exactly this
//   { "cmd": "sql.select", "args": {...}, "error": "<text>" }   the call fails with exactly this
//   { "schema": "sqlite:lindenvale.db" }                         loads it and runs the schema file
// In an expected answer the text "<time>" stands for any UTC time in milliseconds, as the host
// writes it (2026-01-02T03:04:05.678Z).
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { LOCAL_SCHEMA_STATEMENTS } from '../data/store/schema';

export const BRIDGE_CASES_DIR = resolve(
  dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  '..',
  'tests',
  'fixtures',
  'bridge',
);

export interface BridgeCall {
  cmd: string;
  args?: Record<string, unknown>;
  answer?: unknown;
  error?: string;
}

export type BridgeStep = BridgeCall | { schema: string };

export interface BridgeCase {
  name: string;
  about: string;
  steps: BridgeStep[];
}

/** What one call did: the answer it gave or the text it failed with, labelled for a diff. */
export interface BridgeOutcome {
  call: string;
  answer?: unknown;
  error?: string;
}

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export function read_bridge_cases(): BridgeCase[] {
  return readdirSync(BRIDGE_CASES_DIR)
    .filter((file) => file.endsWith('.json'))
    .sort()
    .map((file) => {
      const parsed = JSON.parse(readFileSync(join(BRIDGE_CASES_DIR, file), 'utf8')) as Omit<BridgeCase, 'name'>;
      return { name: file.replace(/\.json$/, ''), about: parsed.about, steps: parsed.steps };
    });
}

const TIME = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

// The actual value with each "<time>" of the expected one put where a time was answered.
function with_times_placed(expected: unknown, actual: unknown): unknown {
  if (expected === '<time>' && typeof actual === 'string' && TIME.test(actual)) return '<time>';
  if (Array.isArray(expected) && Array.isArray(actual)) return actual.map((v, i) => with_times_placed(expected[i], v));
  if (expected !== null && typeof expected === 'object' && actual !== null && typeof actual === 'object') {
    const e = expected as Record<string, unknown>;
    return Object.fromEntries(Object.entries(actual).map(([key, v]) => [key, with_times_placed(e[key], v)]));
  }
  return actual;
}

function failure_text(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return `a rejection that is no message: ${JSON.stringify(error)}`;
}

function expand(step: BridgeStep): BridgeCall[] {
  if ('schema' in step) {
    return [
      { cmd: 'sql.load', args: { url: step.schema }, answer: step.schema },
      ...LOCAL_SCHEMA_STATEMENTS.map((query) => ({
        cmd: 'sql.execute',
        args: { db: step.schema, query, values: [] },
        answer: { rowsAffected: 0, lastInsertId: 0 },
      })),
    ];
  }
  return [step];
}

/** Runs every call of the case in order; answers what was expected and what happened, call by call. */
export async function run_bridge_case(
  invoke: Invoke,
  bridge_case: BridgeCase,
): Promise<{ expected: BridgeOutcome[]; actual: BridgeOutcome[] }> {
  const expected: BridgeOutcome[] = [];
  const actual: BridgeOutcome[] = [];
  const calls = bridge_case.steps.flatMap(expand);
  for (const [index, call] of calls.entries()) {
    const label = `${index + 1}. ${call.cmd} ${JSON.stringify(call.args ?? {})}`;
    expected.push('error' in call ? { call: label, error: call.error } : { call: label, answer: call.answer });
    try {
      const answer = await invoke(call.cmd, call.args ?? {});
      actual.push({ call: label, answer: with_times_placed(call.answer, answer) });
    } catch (error) {
      actual.push({ call: label, error: failure_text(error) });
    }
  }
  return { expected, actual };
}
