// Concurrent load: a number of workers, each running one kind of request again and again, and the
// time each request took.

export interface LoadResult {
  /** Milliseconds of each request. */
  latencies: number[];
  wall_ms: number;
}

/** Runs `workers` loops of `each` requests; request (worker, n) does one. */
export async function drive(
  workers: number,
  each: number,
  one: (worker: number, n: number) => Promise<void>,
): Promise<LoadResult> {
  const latencies: number[] = [];
  const started = performance.now();
  await Promise.all(
    Array.from({ length: workers }, async (_, worker) => {
      for (let n = 0; n < each; n += 1) {
        const t0 = performance.now();
        await one(worker, n);
        latencies.push(performance.now() - t0);
      }
    }),
  );
  return { latencies, wall_ms: performance.now() - started };
}

export function percentile(values: number[], p: number): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

export interface Figures {
  p50: number;
  p99: number;
  per_s: number;
}

export function figures(result: LoadResult): Figures {
  return {
    p50: percentile(result.latencies, 50),
    p99: percentile(result.latencies, 99),
    per_s: (result.latencies.length / result.wall_ms) * 1000,
  };
}

const ms = (value: number) => value.toFixed(1).padStart(8);

/** One line: the gateway's figures beside those of the same statements straight through pg. */
export function comparison_line(name: string, workers: number, gateway: Figures, direct: Figures): string {
  return (
    `${name.padEnd(26)} ${String(workers).padStart(4)}  ` +
    `gateway p50 ${ms(gateway.p50)} p99 ${ms(gateway.p99)} ${gateway.per_s.toFixed(0).padStart(6)}/s   ` +
    `pg p50 ${ms(direct.p50)} p99 ${ms(direct.p99)} ${direct.per_s.toFixed(0).padStart(6)}/s   ` +
    `ratio p50 ${(gateway.p50 / direct.p50).toFixed(2)} p99 ${(gateway.p99 / direct.p99).toFixed(2)}`
  );
}
