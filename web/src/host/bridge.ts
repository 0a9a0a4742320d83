// The page's side of the command bridge to the desktop host. Nothing else in the page
// touches the bridge object the host injects.
import type { HostArgs, HostCommand, HostReply } from './commands';

export type HostEventHandler<T = unknown> = (payload: T) => void;

interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A text that is already one JSON value (or its UTF-8 bytes), written into a call as it stands. */
  jsonText?(text: string | ArrayBuffer): unknown;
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
 * An argument value given as the JSON text of one value (the page has read it as JSON), as a
 * text or as its UTF-8 bytes (a file read as bytes): the bridge writes it into the call as it
 * stands, so that a large value is neither escaped as a text nor parsed first, and bytes are
 * never made a text of the page. Where the bridge cannot, the text itself is sent, which the
 * commands that take such values also accept.
 */
export function json_text(text: string | ArrayBuffer): unknown {
  const bridge = host_bridge();
  if (bridge?.jsonText) return bridge.jsonText(text);
  return typeof text === 'string' ? text : new TextDecoder().decode(text);
}

// Subscribes to a host event; resolves to a function that stops listening.
export async function listen<T>(event: string, handler: HostEventHandler<T>): Promise<() => void> {
  const bridge = host_bridge();
  if (!bridge) throw new Error('The desktop host is not available.');
  const id = await bridge.listen(event, handler as (payload: unknown) => void);
  return () => bridge.unlisten(event, id);
}
