// The memory a program holds: the resident set of a process and of every process under it (the
// desktop program's web and network processes are its children), read from /proc.
import { readdirSync, readFileSync } from 'node:fs';

interface ProcessRow {
  parent: number;
  resident_kb: number;
}

function process_rows(): Map<number, ProcessRow> {
  const rows = new Map<number, ProcessRow>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      const resident_kb = Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0);
      rows.set(Number(entry), { parent, resident_kb });
    } catch {
      // the process ended meanwhile
    }
  }
  return rows;
}

/** Megabytes resident in `pid` and every process under it. */
export function resident_mb(pid: number): number {
  const rows = process_rows();
  const children = new Map<number, number[]>();
  for (const [id, row] of rows) children.set(row.parent, [...(children.get(row.parent) ?? []), id]);
  let kb = 0;
  const pending = [pid];
  while (pending.length > 0) {
    const id = pending.pop() as number;
    kb += rows.get(id)?.resident_kb ?? 0;
    pending.push(...(children.get(id) ?? []));
  }
  return kb / 1024;
}

/**
 * Runs `work` while sampling the memory of `pid`'s processes every `every_ms`; answers what
 * `work` answers and the highest sample (the last one taken once it ends included).
 */
export async function with_peak_memory<T>(
  pid: number,
  work: () => Promise<T>,
  every_ms = 100,
): Promise<{ value: T; peak_mb: number }> {
  let peak_mb = resident_mb(pid);
  const sampler = setInterval(() => {
    peak_mb = Math.max(peak_mb, resident_mb(pid));
  }, every_ms);
  try {
    const value = await work();
    return { value, peak_mb: Math.max(peak_mb, resident_mb(pid)) };
  } finally {
    clearInterval(sampler);
  }
}
