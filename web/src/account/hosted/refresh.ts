// A hosted write made outside the synchronisation engine asks for a synchronisation pass at once.
export const CLOUD_REFRESH_EVENT = 'ostrabel:cloud-refresh-requested';

export function request_cloud_refresh(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(CLOUD_REFRESH_EVENT));
}
