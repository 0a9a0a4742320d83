// Operational error reports to the hosted backend. This build has no hosted backend
// address, so no report is ever sent and every call answers false.

export type OperationalSeverity = 'info' | 'warning' | 'error' | 'critical';

export interface OperationalEvent {
  eventType?: string;
  feature?: string;
  severity?: OperationalSeverity;
  errorCode?: string;
  workspaceId?: string | null;
  stack?: string;
}

export async function report_operational_event(_event: OperationalEvent): Promise<boolean> {
  return false;
}
