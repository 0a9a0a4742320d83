// A small business's day in a browser: an accepted quote handed on to a deal and a job, the
// finished work order billed, and a rule that creates a follow-up task, seen in its runs.
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closeWebHarness, openWebPage } from '../support/web_page';

afterAll(closeWebHarness);

interface StoredRow {
  module_id: string;
  id: string;
  data: Record<string, string>;
}

async function stored_rows(page: Page): Promise<StoredRow[]> {
  return page.evaluate(() =>
    (
      JSON.parse(localStorage.getItem('lindenvale.records') ?? '[]') as {
        module_id: string;
        id: string;
        data_json: string;
      }[]
    ).map((row) => ({
      module_id: row.module_id,
      id: row.id,
      data: JSON.parse(row.data_json) as Record<string, string>,
    })),
  );
}

const of_module = (rows: StoredRow[], module_id: string) => rows.filter((row) => row.module_id === module_id);

/** How many records of each module the browser copy holds, for waiting on a save's follow-up. */
const counts = async (page: Page, ...module_ids: string[]) => {
  const rows = await stored_rows(page);
  return module_ids.map((id) => of_module(rows, id).length);
};

async function open_business(page: Page): Promise<string> {
  await page.getByLabel('Business name').fill('Northside Plumbing');
  await page.getByLabel('Business type').selectOption('Plumber');
  await page.getByRole('button', { name: 'Open my workspace' }).click();
  await page.getByRole('navigation', { name: 'Ostrabel navigation' }).waitFor();
  return /workspace=([^&]+)/.exec(await page.evaluate(() => window.location.hash))![1];
}

async function open_page(page: Page, workspace: string, page_id: string, title: string) {
  await page.evaluate(
    ([id, ws]) => {
      window.location.hash = `#page=${id}&workspace=${ws}`;
    },
    [page_id, workspace],
  );
  await page.getByRole('heading', { level: 1, name: title }).waitFor();
}

async function fill_and_save(page: Page, title: string, values: Record<string, string>, add_item = false) {
  const dialog = page.getByRole('dialog', { name: title });
  if (add_item) await dialog.getByRole('button', { name: '+ Add item' }).click();
  for (const [label, value] of Object.entries(values)) {
    const field = dialog.getByLabel(label, { exact: true });
    if ((await field.evaluate((element) => element.tagName)) === 'SELECT') await field.selectOption(value);
    else await field.fill(value);
  }
  await dialog.getByRole('button', { name: 'Save record' }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('a business day in a browser', () => {
  it('hands an accepted quote on once and bills the finished work order', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    const workspace = await open_business(page);
    await open_page(page, workspace, 'quotes', 'Quotes / Estimates');
    await page.getByRole('button', { name: '+ New record' }).click();
    await fill_and_save(
      page,
      'New Quote / Estimate',
      { Number: 'Q-100', Customer: 'Ada Lovelace', Status: 'Draft', Description: 'Water heater', Rate: '450' },
      true,
    );
    expect(of_module(await stored_rows(page), 'pipeline')).toHaveLength(0);

    for (const values of [{ Status: 'Accepted' }, { Rate: '475' }] as Record<string, string>[]) {
      await page.getByRole('row').filter({ hasText: 'Q-100' }).getByRole('button', { name: 'Edit' }).click();
      await fill_and_save(page, 'Edit Quote / Estimate', values);
    }
    // A saved record opens again once its follow-up has finished: after this, nothing more is handed on.
    await page.getByRole('row').filter({ hasText: 'Q-100' }).getByRole('button', { name: 'Edit' }).click();
    const reopened = page.getByRole('dialog', { name: 'Edit Quote / Estimate' });
    await reopened.getByRole('button', { name: 'Cancel' }).click();
    await reopened.waitFor({ state: 'detached' });
    await expect.poll(() => counts(page, 'pipeline', 'jobs')).toEqual([1, 1]);
    let rows = await stored_rows(page);
    const [quote] = of_module(rows, 'quotes');
    const deals = of_module(rows, 'pipeline');
    const jobs = of_module(rows, 'jobs');
    expect(deals).toHaveLength(1);
    expect(jobs).toHaveLength(1);
    expect(deals[0].data).toMatchObject({ stage: 'Won', source_quote_id: quote.id, operations_id: jobs[0].id });
    expect(jobs[0].data).toMatchObject({
      customer: 'Ada Lovelace',
      source_pipeline_id: deals[0].id,
      source_quote_id: quote.id,
    });
    expect(quote.data).toMatchObject({
      pipeline_id: deals[0].id,
      operations_id: jobs[0].id,
      operations_module: 'jobs',
    });

    await open_page(page, workspace, 'jobs', 'Service Jobs');
    await page.getByRole('cell', { name: jobs[0].data.number, exact: true }).waitFor();

    await open_page(page, workspace, 'work-orders', 'Work Orders');
    await page.getByRole('button', { name: '+ New work order' }).first().click();
    const form = page.getByRole('dialog', { name: 'New work order' });
    await form.getByLabel('Work order #', { exact: true }).fill('WO-1');
    await form.getByLabel('Job', { exact: true }).selectOption(jobs[0].id);
    await form.getByLabel('Technician / crew', { exact: true }).fill('Sam');
    await form.getByLabel('Scheduled', { exact: true }).fill('2026-03-01T09:00');
    await form.getByLabel('Problem / complaint', { exact: true }).fill('Water heater');
    await form.getByLabel('Status', { exact: true }).selectOption('Completed');
    await form.getByRole('button', { name: 'Save work order' }).click();
    await form.waitFor({ state: 'detached' });
    await page.getByRole('row').filter({ hasText: 'WO-1' }).getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit work order' });
    await edit.getByLabel('Instructions / notes', { exact: true }).fill('Valve replaced');
    await edit.getByRole('button', { name: 'Save work order' }).click();
    await edit.waitFor({ state: 'detached' });
    await expect.poll(() => counts(page, 'invoices')).toEqual([1]);
    rows = await stored_rows(page);
    const invoices = of_module(rows, 'invoices');
    const [order] = of_module(rows, 'work-orders');
    expect(invoices).toHaveLength(1);
    expect(invoices[0].data).toMatchObject({
      customer: 'Ada Lovelace',
      status: 'Draft',
      source_work_order_id: order.id,
      source_job_id: jobs[0].id,
    });
    expect(order.data.invoice_id).toBe(invoices[0].id);

    await open_page(page, workspace, 'invoices', 'Invoices');
    await page.getByRole('cell', { name: invoices[0].data.number, exact: true }).waitFor();
    expect(errors).toEqual([]);
    await close();
  });

  it('runs a rule on a lead that reaches Site Visit and lists the run', async () => {
    const { page, errors, close } = await openWebPage('/#page=dashboard');
    page.on('dialog', (dialog) => void dialog.accept());
    const workspace = await open_business(page);
    await open_page(page, workspace, 'workflows', 'Workflows');
    await page.getByText('No workflows yet').waitFor();
    await page.getByRole('button', { name: '+ New workflow' }).click();
    const form = page.getByRole('dialog', { name: 'New workflow' });
    await form.getByLabel('Workflow name').fill('Qualified lead follow-up');
    await form.getByLabel('Module').selectOption('leads');
    await form.getByLabel('Field').selectOption('stage');
    await form.getByLabel('Becomes').fill('Site Visit');
    await form.getByRole('button', { name: 'Create workflow' }).click();
    await form.waitFor({ state: 'detached' });
    await page.getByText('When leads.stage becomes Site Visit').waitFor();

    // The leads page offers the stages of the business's pipeline.
    await open_page(page, workspace, 'leads', 'Service Leads');
    await page.getByRole('button', { name: '+ New lead' }).click();
    const created = page.getByRole('dialog', { name: 'New lead' });
    await created.getByLabel('Request / Opportunity', { exact: true }).fill('Leaky tap');
    await created.getByLabel('Stage', { exact: true }).selectOption('New Request');
    await created.getByRole('button', { name: 'Save lead' }).click();
    await created.waitFor({ state: 'detached' });
    // The rules run on a saved lead after its form has closed; the lead's form opens again once
    // they have finished, so what they wrote is read after it opens.
    await page.getByRole('button', { name: 'Table', exact: true }).click();
    const edit_lead = page.getByRole('row').filter({ hasText: 'Leaky tap' }).getByRole('button', { name: 'Edit' });
    await edit_lead.click();
    const edited = page.getByRole('dialog', { name: 'Edit lead' });
    await edited.getByLabel('Stage', { exact: true }).waitFor();
    expect(of_module(await stored_rows(page), 'tasks')).toHaveLength(0);
    await edited.getByLabel('Stage', { exact: true }).selectOption('Site Visit');
    await edited.getByRole('button', { name: 'Save lead' }).click();
    await edited.waitFor({ state: 'detached' });
    await edit_lead.click();
    await edited.getByRole('button', { name: 'Cancel' }).click();
    await edited.waitFor({ state: 'detached' });
    await expect.poll(() => counts(page, 'tasks')).toEqual([1]);
    const tasks = of_module(await stored_rows(page), 'tasks');
    expect(tasks).toHaveLength(1);
    expect(tasks[0].data).toMatchObject({ task: 'Follow up', priority: 'High', status: 'To Do' });

    await open_page(page, workspace, 'workflow-runs', 'Workflow Runs');
    const run = page.getByRole('row').filter({ hasText: 'Qualified lead follow-up' });
    await run.getByText('success').waitFor();
    await expect.poll(() => run.innerText()).toContain('Leaky tap');
    await expect.poll(() => run.innerText()).toContain('1 / 5');

    // Deleting the rule takes its runs with it.
    await open_page(page, workspace, 'workflows', 'Workflows');
    await page.getByRole('button', { name: 'Delete workflow' }).click();
    await page.getByText('No workflows yet').waitFor();
    await open_page(page, workspace, 'workflow-runs', 'Workflow Runs');
    await page.getByText('No workflow runs yet.').waitFor();
    expect(errors).toEqual([]);
    await close();
  });
});
