// Customer quick actions: a customer view starts a new appointment, quote, invoice, job
// or task for that customer; the target screen opens its new-record form filled in.
import { local_date_text, record_text } from '../data/catalogue';
import type { RecordData } from '../data/types';
import { forget_handoff, leave_handoff, read_handoff } from './window_handoff';

export const CUSTOMER_ACTION_KEY = 'lindenvale.customerAction';

export interface CustomerAction {
  workspaceId: string;
  customerId: string;
  /** The module id of the screen that takes the action. */
  target: string;
  customerName: string;
  customerEmail: string;
  customerPhone: string;
  customerAddress: string;
}

/** The action for a customer record's data. */
export function customer_action(
  workspace_id: string,
  customer_id: string,
  customer: Readonly<Record<string, unknown>>,
  target: string,
): CustomerAction {
  const text = (key: string) => record_text(customer, key);
  return {
    workspaceId: workspace_id,
    customerId: customer_id,
    target,
    customerName: text('name') || text('company') || text('email') || 'Customer',
    customerEmail: text('email'),
    customerPhone: text('phone'),
    customerAddress: text('address') || text('service_address'),
  };
}

/** Leaves the action for its target screen in this window. */
export function set_customer_action(action: CustomerAction): void {
  leave_handoff(CUSTOMER_ACTION_KEY, action);
}

/** The action waiting for this screen, removed as it is taken; an action for another screen stays. */
export function take_customer_action(workspace_id: string, target: string): CustomerAction | null {
  const action = read_handoff(CUSTOMER_ACTION_KEY) as Record<string, unknown> | null | undefined;
  if (action === undefined) return null;
  if (action === null || typeof action !== 'object' || Array.isArray(action)) {
    forget_handoff(CUSTOMER_ACTION_KEY);
    return null;
  }
  if (action.workspaceId !== workspace_id || action.target !== target) return null;
  forget_handoff(CUSTOMER_ACTION_KEY);
  const text_of = (key: keyof CustomerAction) => record_text(action, key);
  return {
    workspaceId: workspace_id,
    customerId: text_of('customerId'),
    target,
    customerName: text_of('customerName'),
    customerEmail: text_of('customerEmail'),
    customerPhone: text_of('customerPhone'),
    customerAddress: text_of('customerAddress'),
  };
}

/** The data of the new record that the action opens on its target screen. */
export function customer_action_prefill(
  target: string,
  action: CustomerAction,
  today: string = local_date_text(),
): RecordData {
  const name = action.customerName || 'Customer';
  const base: RecordData = {
    contact_id: action.customerId,
    customer_id: action.customerId,
    customer: name,
    contact: name,
    related_to: name,
  };
  switch (target) {
    case 'calendar':
      return {
        ...base,
        event: `Service for ${name}`,
        date: today,
        time: '',
        start_time: '',
        end_time: '',
        address: action.customerAddress || '',
        customer_email: action.customerEmail || '',
        customer_phone: action.customerPhone || '',
        alert_enabled: 'true',
        reminder_minutes: '30',
        crew: '',
        status: 'Scheduled',
      };
    case 'quotes':
      return { ...base, number: '', status: 'Draft', created: today, expiration: '' };
    case 'invoices':
      return { ...base, number: '', status: 'Draft', created: today, due_date: '' };
    case 'jobs':
      return { ...base, number: '', service: '', status: 'New' };
    case 'tasks':
      return { ...base, task: `Follow up with ${name}`, due_date: today, priority: 'Normal', status: 'To Do' };
    default:
      return base;
  }
}
