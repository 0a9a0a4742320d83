// Lead conversion and the customer's activity history.
import { afterEach, describe, expect, it } from 'vitest';
import type { ModuleRecord, RecordData } from '../data/types';
import { type DesktopBusiness, add_record, desktop_business, stored_records } from '../test/workflow_fixtures';
import {
  activity_date,
  convert_lead_to_customer,
  lead_customer_name,
  record_belongs_to_customer,
} from './customer_links';

describe('lead to customer', () => {
  let biz: DesktopBusiness;
  const hosts: DesktopBusiness[] = [];
  afterEach(() => {
    while (hosts.length) hosts.pop()?.host.uninstall();
  });

  async function business() {
    biz = await desktop_business('Plumber');
    hosts.push(biz);
    return biz;
  }

  async function convert(lead_data: RecordData, contacts: RecordData[] = []) {
    while (hosts.length) hosts.pop()?.host.uninstall();
    await business();
    const stored: ModuleRecord[] = [];
    for (const contact of contacts) stored.push(await add_record(biz.workspace_id, 'contacts', contact));
    const lead = await add_record(biz.workspace_id, 'leads', lead_data);
    const result = await convert_lead_to_customer(biz.workspace_id, lead);
    return { result, stored, lead };
  }

  it('links the contact whose e-mail matches in another letter case and creates none', async () => {
    const { result, stored } = await convert({ lead: 'Roof', email: ' ADA@Example.com ' }, [
      { name: 'Bo', email: 'bo@example.com' },
      { name: 'Ada Byron', email: 'ada@example.com' },
    ]);
    expect(result).toMatchObject({ created: false, customer: { id: stored[1].id } });
    expect(result.leadData).toMatchObject({ contact_id: stored[1].id, customer: 'Ada Byron' });
    expect(stored_records(biz.db, 'contacts')).toHaveLength(2);
    expect(stored_records(biz.db, 'leads')[0].data.converted_at).toMatch(/T/);
  });

  it('matches phone digits, and never an empty e-mail or phone', async () => {
    const { result, stored } = await convert({ lead: 'Roof', email: 'new@example.com', phone: '(555) 010-2000' }, [
      { name: 'No details' },
      { name: 'Phone twin', phone: '555.010.2000' },
    ]);
    expect(result.customer.id).toBe(stored[1].id);
    const lone = await convert({ lead: 'Roof', email: 'lone@example.com' }, [
      { name: 'No details', email: '', phone: '' },
    ]);
    expect(lone.result.created).toBe(true);
  });

  it('matches by name only when the lead has neither e-mail nor phone', async () => {
    const { result, stored } = await convert({ lead: 'Job', contact_name: ' ada byron ' }, [{ name: 'Ada Byron' }]);
    expect(result).toMatchObject({ created: false, customer: { id: stored[0].id } });
    const not_by_name = await convert({ lead: 'Job', contact_name: 'Ada Byron', email: 'x@y.z' }, [
      { name: 'Ada Byron' },
    ]);
    expect(not_by_name.result.created).toBe(true);
  });

  // The contacts are read through a loose search; the exact rule still decides.
  it.each([
    [
      'a name in other capitals outside ASCII',
      { lead: 'Job', contact_name: 'émile durand' },
      { name: ' ÉMILE Durand' },
      true,
    ],
    ['wildcard characters taken as they are', { lead: 'Job', email: 'a_b%@x.com' }, { email: 'axb1@x.com' }, false],
    ['wildcard characters in a matching e-mail', { lead: 'Job', email: 'A_B%@X.com' }, { email: 'a_b%@x.com\t' }, true],
    ['digits in the same order only', { lead: 'Job', phone: '555 0102' }, { phone: '555-0120' }, false],
    ['a phone written as a number', { lead: 'Job', phone: '+1 555 0102' }, { phone: 15550102 }, true],
    [
      'the linked contact whatever its details',
      { lead: 'Job', contact_id: 'LINK', email: 'n@x.com' },
      { name: 'Else' },
      true,
    ],
  ])('finds the contact of a lead: %s', async (_title, lead, contact, found) => {
    await business();
    await add_record(biz.workspace_id, 'contacts', { name: 'Unreadable' });
    biz.db.prepare("UPDATE module_records SET data_json = '{oops' WHERE module_id = 'contacts'").run();
    const stored = await add_record(biz.workspace_id, 'contacts', contact as RecordData);
    const data = { ...lead } as RecordData;
    if (data.contact_id === 'LINK') data.contact_id = stored.id;
    const record = await add_record(biz.workspace_id, 'leads', data);
    const result = await convert_lead_to_customer(biz.workspace_id, record);
    expect(result.created).toBe(!found);
    if (found) expect(result.customer.id).toBe(stored.id);
  });

  it('creates the customer from the lead and links it once', async () => {
    const { result } = await convert({
      lead: 'Kitchen remodel · Smith',
      company: 'Smith Co',
      phone: '555',
      email: 'smith@example.com',
      assigned_to: 'Kim',
    });
    expect(result.created).toBe(true);
    const [contact] = stored_records(biz.db, 'contacts');
    expect(contact.data).toMatchObject({
      name: 'Kitchen remodel',
      company: 'Smith Co',
      phone: '555',
      email: 'smith@example.com',
      type: 'Customer',
      status: 'Active',
      owner: 'Kim',
    });
    expect(contact.data.last_contact).toMatch(/^\d{4}-\d\d-\d\d$/);
    const [stored_lead] = stored_records(biz.db, 'leads');
    expect(stored_lead.data).toMatchObject({ contact_id: contact.id, customer: 'Kitchen remodel' });
    const again = await convert_lead_to_customer(biz.workspace_id, stored_lead);
    expect(again).toMatchObject({ created: false, customer: { id: contact.id } });
    expect(again.leadData.converted_at).toBe(stored_lead.data.converted_at);
    expect(stored_records(biz.db, 'contacts')).toHaveLength(1);
  });

  it('refuses a lead whose data does not read', async () => {
    await business();
    await expect(
      convert_lead_to_customer(biz.workspace_id, {
        id: 'rec_l',
        workspace_id: biz.workspace_id,
        module_id: 'leads',
        data_json: 'oops',
        created_at: '',
        updated_at: '',
      }),
    ).rejects.toThrow('This record is unavailable. Reload the business and try again.');
  });

  it.each([
    ['', 'New customer'],
    ['Kitchen remodel · Smith', 'Kitchen remodel'],
    ['Deck - Jones', 'Deck'],
    ['Roof — Lee', 'Roof'],
    ['Lead: Kim', 'Lead'],
    [' · Smith', '· Smith'],
    [' · Smith - Jones', '· Smith - Jones'],
    ['Deck - Jones · Bo', 'Deck - Jones'],
    ['  Plain name  ', 'Plain name'],
  ])('customer name of lead "%s" is "%s"', (title, name) => {
    expect(lead_customer_name(title)).toBe(name);
  });
});

describe('customer activity', () => {
  const customer = { name: 'Ada Byron', company: 'ABC', email: 'ada@example.com', phone: '' };

  it.each([
    ['a sale of this customer', { sale_id: 's1', customer_id: 'rec_c' }, true],
    ['a sale naming the customer without the id', { sale_id: 's1', customer: 'Ada Byron' }, false],
    ['a return of another customer', { source_module: 'retail-sales', customer_id: 'rec_x' }, false],
    ['a linked record', { client_id: 'rec_c' }, true],
    [
      'a record linked to another customer mentioning this one',
      { contact_id: 'rec_x', notes: 'Ada Byron called' },
      false,
    ],
    ['a record naming the customer', { customer: ' ada byron ' }, true],
    ['a record with the e-mail as buyer', { buyer: 'ADA@example.com' }, true],
    ['notes mentioning the name', { notes: 'Call Ada Byron tomorrow' }, true],
    ['a short identity value inside notes', { notes: 'abc corp' }, false],
    ['a short identity value as a field', { company: 'abc' }, true],
    ['nothing in common', { customer: 'Bo' }, false],
  ])('%s → %s', (_name, record, expected) => {
    expect(record_belongs_to_customer('rec_c', customer, record as RecordData)).toBe(expected);
  });

  it('an empty identity never matches', () => {
    expect(record_belongs_to_customer('rec_c', {}, { customer: '', notes: '' })).toBe(false);
  });

  it('dates appointments at noon of their day and other records by their last change', () => {
    expect(activity_date({ module_id: 'calendar', data: { date: '2026-04-05' } })).toEqual(new Date(2026, 3, 5, 12));
    expect(
      activity_date({ module_id: 'calendar', data: { date: '2026-02-30' }, updated_at: '2026-01-01T00:00:00Z' }),
    ).toBeNull();
    expect(
      activity_date({ module_id: 'jobs', data: {}, updated_at: '', created_at: '2026-01-01T00:00:00.000Z' }),
    ).toEqual(new Date('2026-01-01T00:00:00.000Z'));
    expect(activity_date({ module_id: 'jobs', data: {}, updated_at: 'garbage' })).toBeNull();
    expect(activity_date({ module_id: 'jobs', data: {} })).toBeNull();
  });
});
