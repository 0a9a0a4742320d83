// The AI suggestion of a report. No outside AI provider is reached from this build: without a
// drafter the service answers that drafting is not enabled; with one (the loopback stand-in of
// the tests and of `make run-web`) it sends the saved photos' captions and stages, the notes and
// the reviewed sources, and takes back the suggestion.
import { ApiError } from '../errors.js';

export const NOT_CONFIGURED = 'AI drafting is not enabled yet. You can complete and approve this report manually.';
export const DRAFTER_FAILED = 'The AI draft could not be created. Complete the report manually or try again later.';

export interface DraftInput {
  report_id: string;
  title: string;
  technician_notes: string;
  photos: { id: string; stage: string; caption: string }[];
  sources: { label: string; source_key: string; version: number }[];
}

export interface Draft {
  customer_summary: string;
  findings: { title: string; detail: string; priority: 'low' | 'medium' | 'high'; photo_ids: string[] }[];
  follow_up: string;
  limitations: string;
  materials: string;
}

export type Drafter = (input: DraftInput) => Promise<Draft>;

/** How long the service waits for the drafter (the page gives `draft` 65 seconds). */
const DRAFTER_TIMEOUT_MS = 55_000;

/** A drafter served at a loopback address; null when none is set. */
export function drafter_at(url: string | null | undefined): Drafter | null {
  if (!url) return null;
  return async (input) => {
    let reply: Response;
    try {
      reply = await fetch(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(input),
        signal: AbortSignal.timeout(DRAFTER_TIMEOUT_MS),
      });
    } catch {
      throw new ApiError(502, 'drafter_unreachable', DRAFTER_FAILED);
    }
    const body = (await reply.json().catch(() => null)) as { draft?: unknown } | null;
    if (!reply.ok || !body || typeof body.draft !== 'object' || body.draft === null)
      throw new ApiError(502, 'drafter_failed', DRAFTER_FAILED);
    return body.draft as Draft;
  };
}
