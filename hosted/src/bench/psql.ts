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
