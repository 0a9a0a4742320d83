// Two browsers of one company in Chromium against the hosted backend stand-in: each signs in and
// lands on the company's business, an edit on each side reaches the other, a change made on both
// keeps both versions (the losing one as a downloaded recovery copy), an appointment that
// overlaps another of the same employee comes back as needing rescheduling, sign-out leaves no
// private key behind, and the viewer who signs in next reads only the company's data, and
// is refused a new customer before it is stored, so that sync still brings the company's newer data.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startHostedBackend, type HostedBackend } from '../support/hosted_backend';
import { sign_in_with_password } from '../support/hosted_sign_in';

const PASSWORD = 'owner password 1';
const BUSINESS = { id: 'ws_shop', name: 'Harbor Plumbing', industry: 'Plumber' };

let hosted: HostedBackend;

beforeAll(async () => {
  hosted = await startHostedBackend();
  await hosted.control('POST', 'reset');
  await hosted.control('POST', 'seed', {
    users: [
      { email: 'owner@example.test', password: PASSWORD },
      { email: 'viewer@example.test', password: PASSWORD },
    ],
    businesses: [
      {
        ...BUSINESS,
        owner: 'owner@example.test',
        members: [{ email: 'viewer@example.test', role: 'viewer' }],
        records: [
          { id: 'rec_c1', module_id: 'contacts', data: { name: 'Ann' } },
          { id: 'rec_c2', module_id: 'contacts', data: { name: 'Bo' } },
        ],
      },
    ],
  });
});

afterAll(async () => {
  await hosted?.stop();
});

const banner = (page: Page) => page.getByRole('region', { name: 'Cloud account' });

const sign_in = (page: Page, email: string) => sign_in_with_password(page, email, PASSWORD);

/** The name a record has on the server, read with the page's own session. */
async function name_on_server(page: Page, id: string): Promise<string> {
  const token = await page.evaluate(() => {
    const stored =
      sessionStorage.getItem('lindenvale.supabase.session') ?? localStorage.getItem('lindenvale.supabase.session');
    return stored ? (JSON.parse(stored) as { access_token: string }).access_token : '';
  });
  const reply = await hosted.call('GET', `/rest/v1/module_records?id=eq.${id}&select=data_json`, { token });
  const rows = reply.body as { data_json: string }[];
  return rows.length ? ((JSON.parse(rows[0].data_json) as { name?: string; status?: string }).name ?? '') : '';
}

interface StoredRecord {
  id: string;
  workspace_id: string;
  module_id: string;
  data_json: string;
  created_at: string;
  updated_at: string;
}

/** The records of the browser copy. */
function stored_records(page: Page): Promise<StoredRecord[]> {
  return page.evaluate(() => JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as StoredRecord[]);
}

async function name_of(page: Page, id: string): Promise<string> {
  const found = (await stored_records(page)).find((record) => record.id === id);
  return found ? ((JSON.parse(found.data_json) as { name?: string; status?: string }).name ?? '') : '';
}

async function data_of(page: Page, id: string): Promise<Record<string, string>> {
  const found = (await stored_records(page)).find((record) => record.id === id);
  return found ? (JSON.parse(found.data_json) as Record<string, string>) : {};
}

/**
 * Changes the browser copy as a saved form does (edits by id, new rows appended), then asks the
 * loop for a pass as the page does after a write.
 */
async function save_locally(page: Page, edits: Record<string, Record<string, string>>, added: StoredRecord[] = []) {
  await page.evaluate(
    ({ edits, added }) => {
      const rows = JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as StoredRecord[];
      const at = new Date().toISOString();
      const next = rows.map((row) =>
        edits[row.id] ? { ...row, data_json: JSON.stringify(edits[row.id]), updated_at: at } : row,
      );
      localStorage.setItem('lindenvale.records', JSON.stringify([...next, ...added]));
      window.dispatchEvent(new Event('ostrabel:cloud-refresh-requested'));
    },
    { edits, added },
  );
}

/** Asks the page for a pass, as focusing its window does. */
const refreshed = (page: Page) =>
  page.evaluate(() => window.dispatchEvent(new Event('ostrabel:cloud-refresh-requested')));

function visit(id: string): StoredRecord {
  const at = new Date().toISOString();
  return {
    id,
    workspace_id: BUSINESS.id,
    module_id: 'calendar',
    data_json: JSON.stringify({
      event: id,
      status: 'Scheduled',
      assigned_user_id: 'emp1',
      date: '2026-03-02',
      start_time: '09:00',
    }),
    created_at: at,
    updated_at: at,
  };
}

describe('two browsers of one company', () => {
  it('merge, protect conflicts, reschedule overlaps, and leave nothing private for the next person', async () => {
    const a = await hosted.openPage('/?view=signin');
    const b = await hosted.openPage('/?view=signin');
    await sign_in(a.page, 'owner@example.test');
    await sign_in(b.page, 'owner@example.test');
    // The seeded owner lands on the company's business, whose records the first pass brings.
    await expect
      .poll(() => a.page.getByRole('combobox', { name: 'ACTIVE BUSINESS' }).locator('option:checked').textContent())
      .toBe(BUSINESS.name);
    await expect.poll(() => banner(a.page).textContent()).toContain('owner@example.test · Owner access');
    await expect.poll(() => name_of(b.page, 'rec_c1')).toBe('Ann');

    // An edit on each side reaches the other.
    await save_locally(a.page, { rec_c1: { name: 'Ann Lee' } });
    await expect.poll(() => name_on_server(a.page, 'rec_c1')).toBe('Ann Lee');
    await save_locally(b.page, { rec_c2: { name: 'Bo Chen' } });
    await expect.poll(() => name_of(b.page, 'rec_c1')).toBe('Ann Lee');
    await expect.poll(() => name_on_server(b.page, 'rec_c2')).toBe('Bo Chen');
    await expect.poll(() => refreshed(a.page).then(() => name_of(a.page, 'rec_c2'))).toBe('Bo Chen');

    // Both change one contact: the later change stands on both, the other leaves as a download.
    await save_locally(b.page, { rec_c1: { name: 'Ann (B)' } });
    await expect.poll(() => name_on_server(b.page, 'rec_c1')).toBe('Ann (B)');
    const download = a.page.waitForEvent('download');
    await a.page.evaluate(() => {
      const rows = JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as StoredRecord[];
      const older = rows.map((row) =>
        row.id === 'rec_c1'
          ? { ...row, data_json: JSON.stringify({ name: 'Ann (A)' }), updated_at: '2020-01-01T00:00:00.000Z' }
          : row,
      );
      localStorage.setItem('lindenvale.records', JSON.stringify(older));
      window.dispatchEvent(new Event('ostrabel:cloud-refresh-requested'));
    });
    await expect
      .poll(() => banner(a.page).textContent())
      .toContain('Cloud sync protected 1 conflicting change. A recovery copy was saved in this browser.');
    await expect.poll(() => name_of(a.page, 'rec_c1')).toBe('Ann (B)');
    const file = await download;
    expect(file.suggestedFilename()).toMatch(/^ostrabel-sync-conflicts-\d{4}-\d{2}-\d{2}-\d{6}\.json$/);
    await expect
      .poll(() => a.page.evaluate(() => localStorage.getItem('lindenvale.cloud.conflict-backups')))
      .toContain('Ann (A)');

    // Two appointments of one employee at one time: the second is kept as needing rescheduling.
    await save_locally(a.page, {}, [visit('rec_v1')]);
    await expect
      .poll(() => refreshed(b.page).then(() => data_of(b.page, 'rec_v1')))
      .toHaveProperty('status', 'Scheduled');
    await save_locally(b.page, {}, [visit('rec_v2')]);
    await expect
      .poll(() => banner(b.page).textContent())
      .toContain(
        '1 appointment(s) need rescheduling because an employee was booked elsewhere. Open Schedule; all appointment details were kept.',
      );
    await expect
      .poll(() => data_of(b.page, 'rec_v2'))
      .toMatchObject({
        status: 'Needs rescheduling',
        requested_status: 'Scheduled',
        booking_conflict: 'true',
      });

    // The owner leaves a draft behind and signs out: nothing private stays.
    await a.page.evaluate(() => localStorage.setItem('ostrabel.draft.v1:owner:ws_shop:contacts:new', '{"x":1}'));
    await banner(a.page).getByRole('button', { name: 'Switch person / Sign out' }).click();
    await a.page.getByText('Signed out. Your business data was saved to the cloud.').waitFor();
    const left = () =>
      a.page.evaluate(async () => ({
        local: Object.keys(localStorage).filter((key) => /^(lindenvale\.|ostrabel\.draft)/.test(key)),
        session: Object.keys(sessionStorage).filter((key) => key.startsWith('lindenvale.')),
        records_database: (await indexedDB.databases()).some((database) => database.name === 'ostrabel-records'),
      }));
    await expect.poll(left).toEqual({ local: [], session: [], records_database: false });

    // The viewer who signs in next reads the company's data, read-only, and none of the owner's drafts.
    await sign_in(a.page, 'viewer@example.test');
    await expect.poll(() => banner(a.page).textContent()).toContain('viewer@example.test · Read-only access');
    await expect.poll(() => name_of(a.page, 'rec_c1')).toBe('Ann (B)');
    await expect.poll(() => name_of(a.page, 'rec_c2')).toBe('Bo Chen');
    expect(
      await a.page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith('ostrabel.draft'))),
    ).toEqual([]);

    // The viewer's new customer is refused before it is stored, and sync still brings the company's newer data.
    await a.page.locator('[data-tutorial-id="nav-contacts"]').click();
    await a.page.getByRole('button', { name: '+ New customer' }).click();
    const form = a.page.getByRole('dialog', { name: 'New contact' });
    await form.getByLabel('Customer Name').fill('Cy Viewer');
    await form.getByRole('button', { name: 'Save contact' }).click();
    await form
      .getByText('You have read-only access to this business. Ask the company owner for edit access.')
      .waitFor();
    expect((await stored_records(a.page)).map((record) => record.id).sort()).toEqual([
      'rec_c1',
      'rec_c2',
      'rec_v1',
      'rec_v2',
    ]);
    await form.getByRole('button', { name: 'Cancel' }).click();
    await form.waitFor({ state: 'detached' });
    await save_locally(b.page, { rec_c2: { name: 'Bo Chen-Ray' } });
    await expect.poll(() => name_on_server(b.page, 'rec_c2')).toBe('Bo Chen-Ray');
    await expect.poll(() => refreshed(a.page).then(() => name_of(a.page, 'rec_c2'))).toBe('Bo Chen-Ray');
    expect(await banner(a.page).textContent()).not.toContain('Cloud sync is waiting');

    expect([...a.errors, ...b.errors]).toEqual([]);
    await a.close();
    await b.close();
  });
});
