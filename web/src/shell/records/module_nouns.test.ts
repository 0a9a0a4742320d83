import { describe, expect, it } from 'vitest';
import { singular_label } from './module_nouns';

describe('singular_label', () => {
  it.each([
    ['Quotes / Estimates', 'Quote / Estimate'],
    ['Invoices', 'Invoice'],
    ['Tasks', 'Task'],
    ['Service Jobs', 'Service Job'],
    ['Appointments & Sessions', 'Appointment & Session'],
    ['Orders & Fulfillment', 'Order & Fulfillment'],
    ['Deliveries', 'Delivery'],
    ['Expenses', 'Expense'],
    ['Client Cases', 'Client Case'],
    ['Businesses', 'Business'],
    ['Inventory', 'Inventory'],
    ['Fleet', 'Fleet'],
    ['Work Orders', 'Work Order'],
  ])('%s is one %s', (label, one) => {
    expect(singular_label(label)).toBe(one);
  });
});
