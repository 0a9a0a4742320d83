// Which runtime the page runs in. The desktop runtime is the page inside the desktop
// host's main window: the host's command bridge is present and the page does not come
// from the public web site.
import { host_bridge } from './bridge';

export function is_desktop_runtime(): boolean {
  return host_bridge() !== undefined;
}
