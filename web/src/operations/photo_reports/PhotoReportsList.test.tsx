import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { IDBFactory } from 'fake-indexeddb';
import { create_local_schema, create_module_record, create_workspace } from '../../data/store';
import { CACHE_OWNER_KEY } from '../../records/drafts';
import { PhotoReportsList } from './PhotoReportsList';
import { set_vision_transport } from './vision_request';
import { FakeVisionService } from './test_support/fake_vision_service';

let service: FakeVisionService;

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.setItem(CACHE_OWNER_KEY, 'user-1');
  service = new FakeVisionService();
  service.install();
});

afterEach(() => {
  cleanup();
  service.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('PhotoReportsList', () => {
  it('lists a job’s reports and opens a new one, keeping its id across a failed creation', async () => {
    service.add_report('rep-a', { status: 'approved', updated_at: '' });
    service.add_report('rep-b', { job_id: 'job-9', content: { title: 'Other job' } });
    render(<PhotoReportsList workspaceId="biz-1" jobId="job-7" workOrderId="wo-3" />);
    expect(await screen.findByText('Visit rep-a')).toBeInTheDocument();
    expect(screen.getByText('Approved')).toBeInTheDocument();
    expect(screen.getByText('Ann Lee')).toBeInTheDocument();
    expect(screen.queryByText('Other job')).toBeNull();
    expect(screen.getByText('Which job are you visiting?')).toBeInTheDocument();
    expect(screen.queryByLabelText('Find a customer or job')).toBeNull();

    service.fail_next.command = 'Photo reports are paused for maintenance.';
    await userEvent.click(screen.getByRole('button', { name: 'Open photo report' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Photo reports are paused for maintenance.');
    await userEvent.click(screen.getByRole('button', { name: 'Open photo report' }));
    expect(await screen.findByText('Document this visit')).toBeInTheDocument();

    const creations = service.commands.filter((command) => command.action === 'create');
    expect(creations).toHaveLength(1);
    expect(creations[0]).toMatchObject({ revision: 0, payload: { job_id: 'job-7', work_order_id: 'wo-3' } });
    expect(service.reports.filter((report) => report.job_id === 'job-7')).toHaveLength(2);
  });

  it('offers older reports only after a full page and appends the next page', async () => {
    for (let index = 0; index < 101; index += 1) service.add_report(`rep-${index}`);
    render(<PhotoReportsList workspaceId="biz-1" jobId="job-7" />);
    expect(await screen.findByText('Visit rep-99')).toBeInTheDocument();
    expect(screen.queryByText('Visit rep-100')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Load older reports' }));
    expect(await screen.findByText('Visit rep-100')).toBeInTheDocument();
    expect(screen.getAllByText('Open report →')).toHaveLength(101);
    expect(screen.queryByRole('button', { name: 'Load older reports' })).toBeNull();
  });

  it('shows a customer’s photo history without the start box', async () => {
    render(<PhotoReportsList workspaceId="biz-1" customerId="cust-2" />);
    expect(await screen.findByText('No visit reports yet')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Photo service history' })).toBeInTheDocument();
    expect(
      screen.getByText('Reports for jobs explicitly linked to this customer will appear here.'),
    ).toBeInTheDocument();
    expect(screen.queryByText('Which job are you visiting?')).toBeNull();
    expect(service.calls).toEqual(['reports:0']);
  });

  it('in the desktop window shows the website sentence with a retry', async () => {
    set_vision_transport({ cloud_enabled: () => false, access_token: async () => 'token', fetch: vi.fn() });
    render(<PhotoReportsList workspaceId="biz-1" customerId="cust-1" />);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Open Ostrabel on the website and sign in to use shared photo reports.',
    );
    expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument();
  });

  describe('without a job', () => {
    let workspace_id = '';
    beforeEach(async () => {
      await create_local_schema();
      workspace_id = (await create_workspace('Alder Plumbing', 'Plumber')).id;
    });

    it('asks for a job first when the business has none', async () => {
      const open_jobs = vi.fn();
      render(<PhotoReportsList workspaceId={workspace_id} onOpenJobs={open_jobs} />);
      expect(await screen.findByText('Create a job first')).toBeInTheDocument();
      await userEvent.click(screen.getByRole('button', { name: 'Go to Jobs' }));
      expect(open_jobs).toHaveBeenCalled();
    });

    it('picks a job by search, keeping the chosen one', async () => {
      await create_module_record(workspace_id, 'jobs', { number: 'J-1', customer: 'Ann Lee', service: 'Boiler' });
      await create_module_record(workspace_id, 'jobs', { number: 'J-2', customer: 'Bob Ray', service: 'Roof' });
      render(<PhotoReportsList workspaceId={workspace_id} />);
      const picker = await screen.findByLabelText('Job');
      await waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(3));
      expect(screen.getByRole('button', { name: 'Open photo report' })).toBeDisabled();
      await userEvent.selectOptions(picker, 'J-2 · Bob Ray · Roof');
      await userEvent.type(screen.getByLabelText('Find a customer or job'), 'ann');
      expect(
        screen
          .getAllByRole('option')
          .map((option) => option.textContent)
          .sort(),
      ).toEqual(['Choose a job…', 'J-1 · Ann Lee · Boiler', 'J-2 · Bob Ray · Roof']);
      await userEvent.click(screen.getByRole('button', { name: 'Open photo report' }));
      expect(await screen.findByText('Document this visit')).toBeInTheDocument();
      const job_id = (picker as HTMLSelectElement).value;
      expect(service.commands[0]).toMatchObject({ action: 'create', payload: { job_id } });
    });
  });
});
