import { describe, expect, it } from 'vitest';
import { record_field_kind, select_options } from './field_kinds';

describe('record_field_kind', () => {
  it.each([
    ['tasks', 'status', 'select'],
    ['tasks', 'priority', 'select'],
    ['vendors', 'status', 'select'],
    ['contacts', 'status', 'text'],
    ['transactions', 'closing', 'date'],
    ['transactions', 'inspection', 'date'],
    ['tasks', 'due_date', 'date'],
    ['pipeline', 'close_date', 'date'],
    ['leads', 'email', 'email'],
    ['calendar', 'customer_email', 'email'],
    ['projects', 'budget', 'number'],
    ['leads', 'value', 'number'],
    ['jobs', 'balance', 'number'],
    ['inventory', 'cost', 'number'],
    ['inventory', 'price', 'number'],
    ['invoices', 'amount', 'number'],
    ['contacts', 'name', 'text'],
  ])('%s.%s is a %s input', (module_id, key, kind) => {
    expect(record_field_kind(module_id, key).kind).toBe(kind);
  });

  it('offers the fixed choices of the selectors in order', () => {
    expect(record_field_kind('tasks', 'priority')).toEqual({
      kind: 'select',
      options: ['Low', 'Medium', 'High', 'Urgent'],
    });
    expect(record_field_kind('vendors', 'status')).toEqual({
      kind: 'select',
      options: ['Active', 'Inactive', 'Preferred'],
    });
  });
});

describe('select_options', () => {
  const options = ['To Do', 'In Progress', 'Done'];
  it('puts a stored value outside the list first', () => {
    expect(select_options(options, 'Waiting')).toEqual(['Waiting', 'To Do', 'In Progress', 'Done']);
  });
  it('leaves the list alone for listed and empty values', () => {
    expect(select_options(options, 'Done')).toBe(options);
    expect(select_options(options, '')).toBe(options);
  });
});
