// Stops the page of a running desktop program at an exact step of its work, by standing
// between the page and the host's command bridge (the page's calls are the messages the
// bridge object posts to the host):
//
//   const gate = await install_bridge_gate(app);
//   await gate.hold(/DELETE FROM workspaces/);    // the next such call waits before the host sees it
//   await gate.held();                            // ... until the page has made it
//   await gate.release();                         // the host gets it now
//
//   await gate.stall_after(/UPDATE module_records/);   // once that call is answered, no later
//   await gate.stalled();                              // call reaches the host: the page is
//                                                      // stopped as a killed process would be
//
// Patterns are matched against the call's JSON text ({"cmd":…,"args":…}).
import { waitFor, type Desktop } from './harness';

export interface BridgeGate {
  hold(pattern: RegExp): Promise<void>;
  /** Waits until the held call has been made; answers its text. */
  held(): Promise<string>;
  release(): Promise<void>;
  stall_after(pattern: RegExp): Promise<void>;
  /**
   * Waits until the call of `stall_after` has been answered (no call reaches the host since);
   * fails with the call's own failure when it was refused.
   */
  stalled(): Promise<void>;
}

const INSTALL = `
  if (window.__ostrabel_bridge_gate) return;
  const channel = window.webkit.messageHandlers.ostrabel;
  const forward = channel.postMessage.bind(channel);
  const gate = { hold: null, held: null, stall: null, stalled: false, failure: null };
  window.__ostrabel_bridge_gate = gate;
  channel.postMessage = (message) => {
    if (gate.stalled) return new Promise(() => {});
    if (gate.hold !== null && new RegExp(gate.hold).test(message)) {
      gate.hold = null;
      return new Promise((resolve, reject) => {
        gate.held = { message, release: () => forward(message).then(resolve, reject) };
      });
    }
    const reply = forward(message);
    if (gate.stall !== null && new RegExp(gate.stall).test(message)) {
      gate.stall = null;
      return reply.then(
        (value) => { gate.stalled = true; return value; },
        (error) => { gate.stalled = true; gate.failure = String(error); throw error; });
    }
    return reply;
  };`;

export async function install_bridge_gate(app: Desktop): Promise<BridgeGate> {
  await app.execute(INSTALL);
  const gate_says = <T>(what: string, script: string) =>
    waitFor(what, 20_000, async () => (await app.execute<T | null>(script)) ?? undefined);
  return {
    async hold(pattern) {
      await app.execute('window.__ostrabel_bridge_gate.hold = arguments[0]', [pattern.source]);
    },
    held: () =>
      gate_says<string>(
        'the held call',
        'const held = window.__ostrabel_bridge_gate.held; return held ? held.message : null',
      ),
    async release() {
      await app.execute(`const gate = window.__ostrabel_bridge_gate;
        const held = gate.held;
        gate.held = null;
        held.release();`);
    },
    async stall_after(pattern) {
      await app.execute('window.__ostrabel_bridge_gate.stall = arguments[0]', [pattern.source]);
    },
    stalled: async () => {
      // A busy machine may take a while to get the page there (the engine's follow-up of a save
      // waits for the window's next frame, which a loaded display server may draw late); the
      // limit only stops a hang.
      await waitFor(
        'the page to stop',
        180_000,
        async () =>
          (await app.execute<boolean | null>('return window.__ostrabel_bridge_gate.stalled || null')) ?? undefined,
      );
      const failure = await app.execute<string | null>('return window.__ostrabel_bridge_gate.failure');
      if (failure !== null) throw new Error(`The call the page stopped after failed: ${failure}`);
    },
  };
}
