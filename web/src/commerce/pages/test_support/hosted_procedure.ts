// A stand-in of one hosted procedure for the purchasing screens' tests: each call is noted with
// what its saved-request key held when it was sent, and answered by the next queued reply (a
// function of the payload, or an error to throw).
export type HostedReply = ((payload: Record<string, unknown>) => unknown) | Error;

export interface HostedCall {
  action: string;
  payload: Record<string, unknown>;
  saved: string | null;
}

export interface ProcedureStandIn {
  calls: HostedCall[];
}

/** The procedure; `next` gives the reply of an action (by default none, which fails the call). */
export function hosted_procedure(
  stand_in: ProcedureStandIn,
  key: () => string,
  next: (action: string) => HostedReply | undefined,
) {
  return async (_workspace_id: string, action: string, payload: Record<string, unknown>) => {
    stand_in.calls.push({ action, payload, saved: localStorage.getItem(key()) });
    const reply = next(action);
    if (!reply) throw new Error(`no reply for ${action}`);
    if (reply instanceof Error) throw reply;
    return reply(payload);
  };
}
