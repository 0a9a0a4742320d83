// A native crash that the desktop host noted before the last start is reported once a desktop
// page is online with a hosted session; its text never leaves the computer. The note is cleared
// only after the backend accepted the report.
import { invoke } from '../host/bridge';
import { is_desktop_runtime } from '../host/runtime';
import { current_session } from '../account/session';
import { report_operational_event } from './operational_events';

export async function relay_pending_crash_report(): Promise<boolean> {
  try {
    if (!is_desktop_runtime() || navigator.onLine === false) return false;
    let signed_in = false;
    try {
      signed_in = Boolean((await current_session())?.access_token);
    } catch {
      signed_in = false;
    }
    if (!signed_in) return false;
    const report = await invoke('read_pending_crash_report', {});
    if (!report) return false;
    const accepted = await report_operational_event({
      eventType: 'native_crash',
      feature: 'desktop-runtime',
      severity: 'critical',
      errorCode: 'NativePanic',
    });
    if (accepted) await invoke('clear_pending_crash_report', {});
    return accepted;
  } catch {
    return false;
  }
}
