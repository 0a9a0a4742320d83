import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CUSTOMER_ACTION_KEY,
  customer_action,
  customer_action_prefill,
  set_customer_action,
  take_customer_action,
} from './customer_actions';
import type { CustomerAction } from './customer_actions';

beforeEach(() => sessionStorage.clear());

describe('customer_action', () => {
  it.each([
    [{ name: 'Ann Lee', company: 'Lee Co', email: 'ann@x.test' }, 'Ann Lee'],
    [{ company: 'Lee Co', email: 'ann@x.test' }, 'Lee Co'],
    [{ name: '', email: 'ann@x.test' }, 'ann@x.test'],
    [{ phone: '555' }, 'Customer'],
  ])('names the customer of %j %j', (customer, name) => {
    expect(customer_action('ws_a', 'rec_c', customer, 'tasks').customerName).toBe(name);
  });

  it('copies the contact details, the service address when there is no address', () => {
    expect(
      customer_action('ws_a', 'rec_c', { name: 'Ann', phone: '555', service_address: '1 Elm St' }, 'calendar'),
    ).toEqual({
      workspaceId: 'ws_a',
      customerId: 'rec_c',
      target: 'calendar',
      customerName: 'Ann',
      customerEmail: '',
      customerPhone: '555',
      customerAddress: '1 Elm St',
    });
    expect(
      customer_action('ws_a', 'rec_c', { address: '2 Oak', service_address: '1 Elm St' }, 'jobs').customerAddress,
    ).toBe('2 Oak');
  });
});

describe('set_customer_action and take_customer_action', () => {
  const action = customer_action('ws_a', 'rec_c', { name: 'Ann' }, 'quotes');

  it('hands the action to its screen once', () => {
    set_customer_action(action);
    expect(take_customer_action('ws_a', 'quotes')).toEqual(action);
    expect(take_customer_action('ws_a', 'quotes')).toBeNull();
  });

  it.each([
    ['another screen', 'ws_a', 'invoices'],
    ['another business', 'ws_b', 'quotes'],
  ])('leaves it for its own screen when %s opens', (_, workspace, target) => {
    set_customer_action(action);
    expect(take_customer_action(workspace, target)).toBeNull();
    expect(take_customer_action('ws_a', 'quotes')).toEqual(action);
  });

  it.each([
    ['broken text', '{"target":'],
    ['not an object', '"quotes"'],
  ])('removes %s', (_, text) => {
    sessionStorage.setItem(CUSTOMER_ACTION_KEY, text);
    expect(take_customer_action('ws_a', 'quotes')).toBeNull();
    expect(sessionStorage.getItem(CUSTOMER_ACTION_KEY)).toBeNull();
  });
});

describe('customer_action_prefill', () => {
  const TODAY = '2026-03-05';
  const ann: CustomerAction = {
    workspaceId: 'ws_a',
    customerId: 'rec_c',
    target: '',
    customerName: 'Ann',
    customerEmail: 'ann@x.test',
    customerPhone: '555',
    customerAddress: '1 Elm St',
  };
  const links = { contact_id: 'rec_c', customer_id: 'rec_c', customer: 'Ann', contact: 'Ann', related_to: 'Ann' };

  it.each([
    [
      'calendar',
      {
        event: 'Service for Ann',
        date: TODAY,
        time: '',
        start_time: '',
        end_time: '',
        address: '1 Elm St',
        customer_email: 'ann@x.test',
        customer_phone: '555',
        alert_enabled: 'true',
        reminder_minutes: '30',
        crew: '',
        status: 'Scheduled',
      },
    ],
    ['quotes', { number: '', status: 'Draft', created: TODAY, expiration: '' }],
    ['invoices', { number: '', status: 'Draft', created: TODAY, due_date: '' }],
    ['jobs', { number: '', service: '', status: 'New' }],
    ['tasks', { task: 'Follow up with Ann', due_date: TODAY, priority: 'Normal', status: 'To Do' }],
    ['expenses', {}],
  ])('fills a new %s record', (target, further) => {
    expect(customer_action_prefill(target, ann, TODAY)).toEqual({ ...links, ...further });
  });

  it('follows up with "Customer" when the customer has no name, company or e-mail', () => {
    const action = customer_action('ws_a', 'rec_c', { phone: '555' }, 'tasks');
    expect(customer_action_prefill('tasks', action, TODAY).task).toBe('Follow up with Customer');
    expect(customer_action_prefill('tasks', { ...action, customerName: '' }, TODAY).customer).toBe('Customer');
  });

  it('dates the record today on the local calendar', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 5, 23, 30));
    try {
      expect(customer_action_prefill('quotes', ann).created).toBe('2026-03-05');
    } finally {
      vi.useRealTimers();
    }
  });
});
