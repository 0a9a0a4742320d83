// The page's side of the command bridge to the desktop host. Nothing else in the page
// touches the bridge object the host injects.
import type { HostArgs, HostCommand, HostReply } from './commands';

export type HostEventHandler<T = unknown> = (payload: T) => void;

interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A call whose one argument `name` is the JSON text a Blob holds, sent as the Blob's bytes. */
  invokeWithBody?(cmd: string, name: string, body: Blob): Promise<unknown>;
  /** A text that is already one JSON value, written into a call as it stands. */
  jsonText?(text: string): unknown;
  listen(event: string, handler: (payload: unknown) => void): Promise<number> | number;
  unlisten(event: string, id: number): void;
}

declare global {
  interface Window {
    __OSTRABEL_HOST__?: HostBridge;
  }
}

export function host_bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__OSTRABEL_HOST__;
}

// Calls a host command. A failed command rejects with the host's plain message string.
export async function invoke<C extends HostCommand>(cmd: C, args: HostArgs<C>): Promise<HostReply<C>> {
  const bridge = host_bridge();
  if (!bridge) throw new Error('The desktop host is not available.');
  return await bridge.invoke(cmd, args as Record<string, unknown>);
}

/**
 * Calls a host command whose one argument `name` is the JSON text a Blob holds (a file the person
 * chose): the host gets the Blob's bytes as they are, never read into the page or copied through
 * the message channel. Where the bridge cannot, the text is read and sent as a JSON text.
 */
export async function invoke_with_body<C extends HostCommand>(
  cmd: C,
  name: keyof HostArgs<C> & string,
  body: Blob,
): Promise<HostReply<C>> {
  const bridge = host_bridge();
  if (!bridge) throw new Error('The desktop host is not available.');
  if (bridge.invokeWithBody) return (await bridge.invokeWithBody(cmd, name, body)) as HostReply<C>;
  return await invoke(cmd, { [name]: json_text(await body.text()) } as HostArgs<C>);
}

/**
 * An argument value given as the JSON text of one value (the page has read it as JSON): the
 * bridge writes it into the call as it stands, so that a large value is neither escaped as a
 * text nor parsed first. Where the bridge cannot, the text itself is sent, which the commands
 * that take such values also accept.
 */
export function json_text(text: string): unknown {
  const bridge = host_bridge();
  return bridge?.jsonText ? bridge.jsonText(text) : text;
}

// Subscribes to a host event; resolves to a function that stops listening.
export async function listen<T>(event: string, handler: HostEventHandler<T>): Promise<() => void> {
  const bridge = host_bridge();
  if (!bridge) throw new Error('The desktop host is not available.');
  const id = await bridge.listen(event, handler as (payload: unknown) => void);
  return () => bridge.unlisten(event, id);
}
