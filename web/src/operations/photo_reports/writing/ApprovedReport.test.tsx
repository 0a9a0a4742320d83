import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { WritingHarness } from './test_support/WritingHarness';
import { fake_vision, operation_fixture } from './test_support/fake_vision';
import { photo, report_fixture } from './test_support/report_fixture';
import type { ReviewedOperation } from './reviewed_operation';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const approved = report_fixture({
  status: 'approved',
  revision: 5,
  approved_at: '2026-12-14T16:00:00.000Z',
  approved_by: 'Sam Owner',
  content: { ...report_fixture().content, follow_up: 'Replace the filter in spring.' },
});
const PHOTOS = [photo('p1', 'Panel'), photo('p2', 'Flue', 'after')];

function capture_downloads(): Array<{ name: string; blob: Blob }> {
  const files: Array<{ name: string; blob: Blob }> = [];
  let last: Blob | null = null;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    last = blob as Blob;
    return 'blob:report';
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    files.push({ name: this.download, blob: last as Blob });
  });
  return files;
}

function read_text(blob: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.readAsText(blob);
  });
}

const jpeg_fetch = (async () =>
  ({
    ok: true,
    status: 200,
    blob: async () => new Blob([new Uint8Array([0xff, 0xd8, 0xff])], { type: 'image/jpeg' }),
  }) as Response) as unknown as typeof fetch;

describe('customer hand-off', () => {
  it('downloads the customer report with the photos inside', async () => {
    const files = capture_downloads();
    const service = fake_vision(approved, { photos: PHOTOS });
    render(<WritingHarness report={approved} photos={PHOTOS} request={service.request} fetcher={jpeg_fetch} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Download customer report' }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Report download requested with its photos. Check your browser downloads, then open the report to print or save as PDF.',
    );
    expect(files.map((file) => file.name)).toEqual(['Ostrabel-Report-3f2a9c1e.html']);
    const page = new DOMParser().parseFromString(await read_text(files[0].blob), 'text/html');
    expect([...page.querySelectorAll('figure img')].map((img) => img.getAttribute('src'))).toEqual([
      'data:image/jpeg;base64,/9j/',
      'data:image/jpeg;base64,/9j/',
    ]);
  });

  it('creates the linked follow-up and asks for a refresh', async () => {
    const refreshed = vi.fn();
    window.addEventListener('ostrabel:cloud-refresh-requested', refreshed);
    const service = fake_vision(approved);
    render(<WritingHarness report={approved} photos={PHOTOS} request={service.request} />);
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Follow-up due date'), '2027-03-01');
    await user.type(screen.getByLabelText('Assign to'), 'Crew B');
    await user.click(screen.getByRole('button', { name: 'Create linked follow-up' }));
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Follow-up is saved in Tasks and linked to this job. Repeating this action keeps the same task. Close this panel to refresh Tasks.',
    );
    expect(service.calls.find((call) => call.body.action === 'follow_up')?.body).toEqual({
      action: 'follow_up',
      report_id: approved.id,
      revision: 5,
      payload: { due_date: '2027-03-01', assigned_to: 'Crew B' },
    });
    expect(refreshed).toHaveBeenCalledTimes(1);
    window.removeEventListener('ostrabel:cloud-refresh-requested', refreshed);
  });

  it('offers no follow-up without a recommended follow-up, nor to a viewer', () => {
    const without = { ...approved, content: { ...approved.content, follow_up: ' ' } };
    render(<WritingHarness report={without} photos={PHOTOS} request={fake_vision(without).request} />);
    expect(screen.queryByRole('button', { name: 'Create linked follow-up' })).not.toBeInTheDocument();
    cleanup();
    render(
      <WritingHarness report={approved} photos={PHOTOS} request={fake_vision(approved).request} can_edit={false} />,
    );
    expect(screen.queryByRole('button', { name: 'Create linked follow-up' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download customer report' })).toBeEnabled();
  });
});

/** A service whose operation moves through the given states: `prepare` and `confirm` answer in turn, then each `advance`. */
function operation_service(start: ReviewedOperation | null, advances: ReviewedOperation[]) {
  let current = start;
  return fake_vision(approved, {
    workflow: (action, body) => {
      if (action === 'operation') return current;
      if (action === 'prepare') {
        const actions = (body.payload as { actions: ReviewedOperation['plan']['actions'] }).actions;
        current = operation_fixture({ plan: { ...operation_fixture().plan, actions } });
        return current;
      }
      if (action === 'confirm') {
        current = operation_fixture({ revision: 2, status: 'ready', reviewed_at: '2026-12-14T17:00:00.000Z' });
        return current;
      }
      if (action === 'advance') {
        current = advances.shift() ?? null;
        return current;
      }
      return undefined;
    },
  });
}

describe('apply reviewed work', () => {
  it('prepares the chosen changes, confirms them and advances the saved operation to its end', async () => {
    const refreshed = vi.fn();
    window.addEventListener('ostrabel:cloud-refresh-requested', refreshed);
    const done = operation_fixture({
      revision: 4,
      status: 'completed',
      reviewed_at: '2026-12-14T17:00:00.000Z',
      steps: { stock: '2026-12-14T17:01:00.000Z', work_order: '2026-12-14T17:02:00.000Z' },
    });
    const service = operation_service(null, [
      operation_fixture({
        revision: 3,
        status: 'ready',
        reviewed_at: '2026-12-14T17:00:00.000Z',
        steps: { stock: '2026-12-14T17:01:00.000Z' },
      }),
      done,
    ]);
    render(<WritingHarness report={approved} photos={PHOTOS} request={service.request} />);
    const user = userEvent.setup();
    await waitFor(() => expect(service.calls.some((call) => call.body.action === 'operation')).toBe(true));

    const prepare = screen.getByRole('button', { name: 'Prepare current preview' });
    expect(prepare).toBeDisabled();
    await user.click(screen.getByLabelText('Consume the confirmed parts saved on the work order'));
    await user.click(screen.getByLabelText('Mark the work order Completed and link the approved work description'));
    await user.click(prepare);

    const preview = await screen.findByRole('group', { name: 'Operation preview' });
    expect(within(preview).getByText('Saved operation preview')).toBeInTheDocument();
    expect(within(preview).getByText('Job J-1001 · Work order WO-7')).toBeInTheDocument();
    expect(within(preview).getByText('IGN-1 · Igniter')).toBeInTheDocument();
    expect(within(preview).getByText('1 each')).toBeInTheDocument();
    expect(within(preview).getByText('24.50 USD')).toBeInTheDocument();
    expect(
      within(preview).getByText('Consume the confirmed parts saved on the work order · Awaiting completion'),
    ).toBeInTheDocument();

    const apply = within(preview).getByRole('button', { name: 'Confirm and apply selected changes' });
    expect(apply).toBeDisabled();
    await user.click(
      within(preview).getByLabelText(
        'I reviewed these quantities, prices, source records, and selected changes. These are the actions I want to apply.',
      ),
    );
    await user.click(apply);

    expect(await screen.findByText('Operation completed')).toBeInTheDocument();
    const sent = service.calls
      .filter((call) => call.operation === 'workflow')
      .map((call) => [call.body.action, call.body.revision]);
    expect(sent).toEqual([
      ['operation', null],
      ['prepare', 5],
      ['confirm', 1],
      ['operation', null],
      ['advance', 2],
      ['advance', 3],
    ]);
    expect(screen.queryByText('Choose changes')).not.toBeInTheDocument();
    expect(refreshed).toHaveBeenCalledTimes(1);
    window.removeEventListener('ostrabel:cloud-refresh-requested', refreshed);
  });

  it('stops a resumed operation that stays ready at the same revision', async () => {
    const ready = operation_fixture({ revision: 2, status: 'ready', reviewed_at: '2026-12-14T17:00:00.000Z' });
    const service = operation_service(ready, [ready]);
    render(<WritingHarness report={approved} photos={PHOTOS} request={service.request} />);
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Resume saved operation' }));
    expect(
      await screen.findByText('Progress could not be confirmed. Reload the saved operation before retrying.'),
    ).toBeInTheDocument();
  });

  it('shows the failed step the service recorded, with the remaining-steps sentence', async () => {
    const failed = operation_fixture({ status: 'needs_review', error: 'The igniter is out of stock.' });
    render(<WritingHarness report={approved} photos={PHOTOS} request={operation_service(failed, []).request} />);
    expect(
      await screen.findByText(
        'The igniter is out of stock. Earlier completed steps remain saved. Review the remaining changes before retrying.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByLabelText('Consume the confirmed parts saved on the work order')).toBeChecked();
  });
});
