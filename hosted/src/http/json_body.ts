// JSON request bodies. Each is checked for its nesting depth before it is parsed, and summed up
// in a shape that the table and procedure routes work from: the rows of an upload (their count,
// their keys) or the members of an object (each as JSON text and as
// the text of a plain value). The text itself goes to the database unchanged. Small bodies are
// read on the spot; large ones by worker threads, so that a 16 MB upload never holds up the
// requests of everyone else.
import { Worker } from 'node:worker_threads';
import { ApiError } from '../errors.js';

/** Deepest nesting of arrays and objects a body may have. */
export const MAX_JSON_DEPTH = 64;
/** Bodies up to this size are read on the event loop; larger ones by a worker. */
export const INLINE_JSON_BYTES = 64 * 1024;

export interface JsonMember {
  /** The value as JSON text. */
  json: string;
  /** A string as itself, a number or boolean as its text, null as null; undefined for arrays and objects. */
  text: string | null | undefined;
}

export type JsonShape =
  | {
      kind: 'rows';
      count: number;
      /** The keys of the first row, in its order. */
      keys: string[];
      /** Whether every element is an object. */
      objects: boolean;
      /** Whether every element is an object with the same keys. */
      uniform: boolean;
    }
  | { kind: 'object'; members: Record<string, JsonMember> }
  | { kind: 'other' };

export interface JsonBody {
  size: number;
  /** The body as sent. */
  text: string;
  shape: JsonShape;
  /** The parsed value, for bodies read on the spot. */
  value?: unknown;
}

type Inspection = { ok: true; shape: JsonShape; value?: unknown } | { ok: false; reason: 'depth' | 'syntax' };

/**
 * Checks and sums up one JSON text. Self-contained (it also runs as the source of the worker
 * threads): it uses nothing from outside its own body.
 */
function inspect_json(text: string, max_depth: number, keep_value: boolean): Inspection {
  let depth = 0;
  let in_string = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (in_string) {
      if (c === 92) i += 1;
      else if (c === 34) in_string = false;
    } else if (c === 34) {
      in_string = true;
    } else if (c === 123 || c === 91) {
      depth += 1;
      if (depth > max_depth) return { ok: false, reason: 'depth' };
    } else if (c === 125 || c === 93) {
      depth -= 1;
    }
  }
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, reason: 'syntax' };
  }
  const is_object = (v: unknown): v is Record<string, unknown> =>
    v !== null && typeof v === 'object' && !Array.isArray(v);
  let shape: JsonShape;
  if (Array.isArray(value)) {
    const keys = value.length > 0 && is_object(value[0]) ? Object.keys(value[0]) : [];
    const signature = [...keys].sort().join('\u0000');
    let objects = true;
    let uniform = true;
    for (const row of value) {
      if (!is_object(row)) {
        objects = false;
        uniform = false;
        break;
      }
      if (uniform && Object.keys(row).sort().join('\u0000') !== signature) uniform = false;
    }
    shape = { kind: 'rows', count: value.length, keys, objects, uniform };
  } else if (is_object(value)) {
    const members: Record<string, JsonMember> = {};
    for (const [key, member] of Object.entries(value)) {
      const plain = member === null || typeof member !== 'object';
      members[key] = {
        json: JSON.stringify(member),
        text: member === null ? null : plain ? String(member) : undefined,
      };
    }
    shape = { kind: 'object', members };
  } else {
    shape = { kind: 'other' };
  }
  return keep_value ? { ok: true, shape, value } : { ok: true, shape };
}

const WORKER_SOURCE = `
const { parentPort } = require('node:worker_threads');
const inspect_json = ${inspect_json.toString()};
parentPort.on('message', ({ id, bytes, max_depth }) => {
  let result;
  try {
    result = inspect_json(new TextDecoder().decode(bytes), max_depth, false);
  } catch (error) {
    result = { ok: false, reason: 'syntax' };
  }
  parentPort.postMessage({ id, result });
});
`;

interface Job {
  done: (result: Inspection) => void;
  fail: (error: Error) => void;
}

interface Slot {
  worker: Worker;
  /** The job it is reading, if any. */
  job: number | null;
}

/** A few worker threads that read large bodies, one at a time each, the rest queued. */
class JsonWorkers {
  private slots: Slot[] = [];
  private queue: { id: number; bytes: Uint8Array }[] = [];
  private jobs = new Map<number, Job>();
  private next_id = 1;

  constructor(private readonly size: number) {}

  inspect(buffer: Buffer): Promise<Inspection> {
    // A copy of its own, handed over to the worker without another copy.
    const bytes = new Uint8Array(buffer);
    const id = this.next_id++;
    return new Promise((done, fail) => {
      this.jobs.set(id, { done, fail });
      this.queue.push({ id, bytes });
      this.pump();
    });
  }

  private pump(): void {
    while (this.queue.length > 0) {
      let slot = this.slots.find((s) => s.job === null);
      if (!slot && this.slots.length < this.size) slot = this.start();
      if (!slot) return;
      const job = this.queue.shift()!;
      slot.job = job.id;
      slot.worker.postMessage({ id: job.id, bytes: job.bytes, max_depth: MAX_JSON_DEPTH }, [
        job.bytes.buffer as ArrayBuffer,
      ]);
    }
  }

  private start(): Slot {
    const worker = new Worker(WORKER_SOURCE, { eval: true });
    worker.unref();
    const slot: Slot = { worker, job: null };
    worker.on('message', ({ id, result }: { id: number; result: Inspection }) => {
      slot.job = null;
      const job = this.jobs.get(id);
      this.jobs.delete(id);
      job?.done(result);
      this.pump();
    });
    worker.on('error', (error) => this.lose(slot, error));
    worker.on('exit', () => this.lose(slot, new Error('A body reader stopped.')));
    this.slots.push(slot);
    return slot;
  }

  /** A worker that failed: the job it held fails, and the queue goes on with a new worker. */
  private lose(slot: Slot, error: Error): void {
    const at = this.slots.indexOf(slot);
    if (at < 0) return;
    this.slots.splice(at, 1);
    if (slot.job !== null) {
      this.jobs.get(slot.job)?.fail(error);
      this.jobs.delete(slot.job);
    }
    this.pump();
  }
}

const workers = new JsonWorkers(2);

function refusal(reason: 'depth' | 'syntax'): ApiError {
  return reason === 'depth'
    ? new ApiError(400, 'PGRST102', `The request body is nested more than ${MAX_JSON_DEPTH} levels deep.`)
    : new ApiError(400, 'PGRST102', 'The request body is not valid JSON.');
}

/**
 * The body as JSON: undefined when empty, a 400 when it is not JSON or nested too deeply. The
 * parsed value comes along for bodies read on the spot (all of them when `need_value`).
 */
export async function json_body(buffer: Buffer, options: { need_value?: boolean } = {}): Promise<JsonBody | undefined> {
  const text = buffer.toString('utf8');
  if (text.trim() === '') return undefined;
  const inline = options.need_value === true || buffer.length <= INLINE_JSON_BYTES;
  const result = inline ? inspect_json(text, MAX_JSON_DEPTH, true) : await workers.inspect(buffer);
  if (!result.ok) throw refusal(result.reason);
  return { size: buffer.length, text, shape: result.shape, value: result.value };
}
