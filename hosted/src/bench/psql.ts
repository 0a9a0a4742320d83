// Statements run by psql with \timing: the benchmark's measure of the database alone.
import { execFileSync } from 'node:child_process';
import type { AccessClaims } from '../auth/jwt.js';
import { socket_folder } from '../db.js';
import { percentile } from './load.js';

/** A text as an SQL literal. */
export const literal = (text: string) => `'${text.replace(/'/g, "''")}'`;

/** Runs statements in psql with \timing and answers the summed time of the timed ones. */
export function psql_time(database: string, script: string): number {
  const out = execFileSync(
    'psql',
    ['-h', socket_folder(), '-U', 'postgres', '-d', database, '-X', '-q', '-v', 'ON_ERROR_STOP=1'],
    { input: script, encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 },
  );
  return out
    .split('\n')
    .filter((l) => l.startsWith('Time: '))
    .reduce((sum, l) => sum + Number(/Time: ([\d.]+) ms/.exec(l)![1]), 0);
}

/** The claims of an access token, as the gateway hands them to the database. */
export const claims_of = (token: string) =>
  JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString()) as AccessClaims;

/** One figure: the median through the gateway beside the median of the same statements in psql. */
export function median_line(name: string, through: number[], direct: number[]): void {
  const median = (values: number[]) => percentile(values, 50);
  console.log(
    `${name.padEnd(52)} gateway ${median(through).toFixed(1).padStart(8)} ms   psql ${median(direct).toFixed(1).padStart(8)} ms   ratio ${(median(through) / median(direct)).toFixed(2)}`,
  );
}

/** A psql script: the timed statement after the same call untimed, in one transaction as the token's user. */
export const as_user_script = (token: string, warm: string, timed: string) => `BEGIN;
SET LOCAL ROLE ostrabel_user;
SELECT set_config('request.jwt.claims', ${literal(JSON.stringify(claims_of(token)))}, true) \\g /dev/null
${warm}
\\timing on
${timed}
\\timing off
COMMIT;
`;

/** The psql statement of one call of a commerce procedure in a business (the bench business by default). */
export const procedure_statement = (procedure: string, action: string, payload: unknown, workspace = 'ws_bench') =>
  `SELECT public.${procedure}(${literal(workspace)}, ${literal(action)}, ${literal(JSON.stringify(payload))}::jsonb) \\g /dev/null`;
