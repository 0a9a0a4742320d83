import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { WritingHarness } from './test_support/WritingHarness';
import { fake_vision } from './test_support/fake_vision';
import { fake_recognition } from './test_support/fake_recognition';
import { photo, report_fixture } from './test_support/report_fixture';
import type { PhotoReport, ReportPhoto } from './report_types';

afterEach(cleanup);

const CONFIRM =
  'I reviewed the photos and findings, confirmed the work performed, reviewed the proposed parts/materials, and checked the customer summary.';
const FOUR_PHOTOS = [photo('p1', 'Panel'), photo('p2', 'Flue'), photo('p3', 'Vent'), photo('p4', 'Burner', 'after')];

function open(report: PhotoReport, photos: ReportPhoto[], options: Parameters<typeof fake_vision>[1] = {}, extra = {}) {
  const service = fake_vision(report, options);
  render(<WritingHarness report={report} photos={photos} request={service.request} {...extra} />);
  return { service, user: userEvent.setup() };
}

describe('writing and approval', () => {
  it('approves a reviewed report with its findings linked to photos 4 and 2 in linking order', async () => {
    const { service, user } = open(report_fixture(), FOUR_PHOTOS);
    await user.click(screen.getByRole('button', { name: '+ Add finding' }));
    const finding = screen.getByRole('group', { name: 'Finding 1' });
    await user.type(within(finding).getByLabelText('Finding 1'), 'Rusted flue');
    await user.selectOptions(within(finding).getByLabelText('Review priority'), 'high');
    await user.click(within(finding).getByLabelText('Photo 4'));
    await user.click(within(finding).getByLabelText('Photo 2'));
    expect(screen.getByText('Unsaved changes')).toBeInTheDocument();

    const approve = screen.getByRole('button', { name: 'Approve report' });
    expect(approve).toBeDisabled();
    await user.click(screen.getByLabelText(CONFIRM));
    expect(approve).toBeEnabled();
    await user.click(approve);

    expect(await screen.findByRole('status')).toHaveTextContent('Report approved and saved to the job history.');
    const sent = service.calls.find((call) => call.body.action === 'approve');
    expect(sent?.body).toMatchObject({ revision: 4, payload: { reviewed: true } });
    const content = (sent?.body.payload as { content: PhotoReport['content'] }).content;
    expect(content.findings).toEqual([{ title: 'Rusted flue', detail: '', priority: 'high', photo_ids: ['p4', 'p2'] }]);
    expect(screen.getByRole('heading', { name: 'Customer handoff' })).toBeInTheDocument();
    expect(screen.getByLabelText('Report title')).toHaveAttribute('readonly');
  });

  it('any edit clears the approval confirmation', async () => {
    const { user } = open(report_fixture(), FOUR_PHOTOS);
    await user.click(screen.getByLabelText(CONFIRM));
    expect(screen.getByLabelText(CONFIRM)).toBeChecked();
    await user.type(screen.getByLabelText('Customer summary'), '!');
    expect(screen.getByLabelText(CONFIRM)).not.toBeChecked();
    expect(screen.getByRole('button', { name: 'Approve report' })).toBeDisabled();
  });

  it('blocks approval while a photo has a two-letter caption', async () => {
    const { user } = open(report_fixture(), [photo('p1', 'ab')]);
    await user.click(screen.getByLabelText(CONFIRM));
    expect(screen.getByRole('button', { name: 'Approve report' })).toBeDisabled();
    expect(
      screen.getByText(
        'Add a description of what each photo shows before approving this report. Use Edit photo description under the photo.',
      ),
    ).toBeInTheDocument();
  });

  it('saves a draft and says so', async () => {
    const { service, user } = open(report_fixture(), FOUR_PHOTOS);
    await user.type(screen.getByLabelText('What could not be verified'), 'Attic');
    await user.click(screen.getByRole('button', { name: 'Save draft' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Draft saved. You can return to this visit later.');
    expect(service.report().content.limitations).toBe('Attic');
    expect(screen.getByText('Saved · revision 5')).toBeInTheDocument();
  });

  it('shows a viewer the report read-only with the editor sentence', () => {
    open(report_fixture(), FOUR_PHOTOS, {}, { can_edit: false });
    expect(
      screen.getByText('Your account can view this report. A company editor must review and approve it.'),
    ).toBeInTheDocument();
    expect(screen.queryByLabelText('Technician notes')).not.toBeInTheDocument();
    expect(screen.getByLabelText('Work you performed')).toHaveAttribute('readonly');
    expect(screen.queryByRole('button', { name: '+ Add finding' })).not.toBeInTheDocument();
  });

  it('locks the fields while a recovered draft waits', () => {
    open(report_fixture(), FOUR_PHOTOS, {}, { draft_waiting: true });
    expect(screen.getByLabelText('Work you performed')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Approve report' })).toBeDisabled();
  });
});

describe('AI suggestion', () => {
  it('says AI drafting is not enabled when the service does not offer it', () => {
    open(report_fixture(), FOUR_PHOTOS);
    expect(
      screen.getByText('AI drafting is not enabled yet. You can complete and approve this report manually.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Generate AI draft' })).not.toBeInTheDocument();
  });

  it('saves first, then adds the reviewed suggestion into its five fields only', async () => {
    const draft = {
      draft: {
        customer_summary: 'Suggested summary.',
        findings: [{ title: 'Soot', detail: 'Near burner', priority: 'medium', photo_ids: ['p1'] }],
        follow_up: '',
        limitations: 'Attic closed.',
        materials: 'Gasket',
      },
      sourceRecords: [{ label: 'Job J-900', source_key: 'jobs:rec_9', version: 3 }],
    };
    const { service, user } = open(report_fixture(), FOUR_PHOTOS, { draft }, { ai_available: true });
    await user.type(screen.getByLabelText('Technician notes'), 'Loud blower');
    await user.click(screen.getByRole('button', { name: 'Generate AI draft' }));
    const review = await screen.findByRole('group', { name: 'Review the AI suggestion' });
    expect(service.calls.map((call) => `${call.operation}:${(call.body.action as string | undefined) ?? ''}`)).toEqual([
      'command:save',
      'draft:',
    ]);
    expect(service.calls[1].body).toEqual({ report_id: report_fixture().id, revision: 5 });
    expect(within(review).getByText('Job J-900 · jobs:rec_9 · version 3')).toBeInTheDocument();
    expect(within(review).getByText('Soot — Near burner')).toBeInTheDocument();
    expect(within(review).getByText('None suggested.')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Add draft for editing' }));
    expect(screen.getByLabelText('Customer summary')).toHaveValue('Suggested summary.');
    expect(screen.getByLabelText('Parts / materials to review')).toHaveValue('Gasket');
    expect(screen.getByLabelText('Work you performed')).toHaveValue('Replaced the igniter.');
    expect(screen.getByLabelText('Report title')).toHaveValue('Furnace service');
    expect(screen.getByLabelText('Technician notes')).toHaveValue('Loud blower');
    expect(within(screen.getByRole('group', { name: 'Finding 1' })).getByLabelText('Finding 1')).toHaveValue('Soot');
    expect(screen.getByText('Unsaved changes')).toBeInTheDocument();
  });
});

describe('dictation into the notes', () => {
  it('dictates on the device and adds the reviewed transcript to the technician notes', async () => {
    const speech = fake_recognition();
    const { user } = open(report_fixture(), FOUR_PHOTOS, {}, { speech: speech.engine });
    await user.click(screen.getByText('Add notes by voice or text'));
    await user.click(screen.getByRole('button', { name: 'Start on-device dictation' }));
    expect(
      await screen.findByText('Listening on this device. Stop dictation to edit the transcript.'),
    ).toBeInTheDocument();
    speech.instances[0].say('Blower bearing worn');
    await user.click(screen.getByRole('button', { name: 'Stop dictation' }));
    expect(screen.getByLabelText('Editable transcript or typed notes')).toHaveValue('Blower bearing worn');
    await user.click(screen.getByRole('button', { name: 'Add reviewed text to technician notes' }));
    expect(screen.getByLabelText('Technician notes')).toHaveValue('Blower bearing worn');
    expect(screen.getByLabelText('Editable transcript or typed notes')).toHaveValue('');
    expect(
      screen.getByText('Added to technician notes for review. Save the report to confirm the changes.'),
    ).toBeInTheDocument();
  });

  it('changes nothing when the notes would pass 6,000 characters', async () => {
    const report = report_fixture();
    report.content = { ...report.content, technician_notes: 'n'.repeat(5_990) };
    const { user } = open(report, FOUR_PHOTOS, {}, { speech: null });
    await user.click(screen.getByText('Add notes by voice or text'));
    await user.click(screen.getByLabelText('Editable transcript or typed notes'));
    await user.paste('twelve chars');
    await user.click(screen.getByRole('button', { name: 'Add reviewed text to technician notes' }));
    expect(
      screen.getByText(
        'The report allows 6,000 characters of technician notes. Shorten the transcript or existing notes before adding it.',
      ),
    ).toBeInTheDocument();
    expect(screen.getByLabelText('Technician notes')).toHaveValue('n'.repeat(5_990));
    expect(screen.getByLabelText('Editable transcript or typed notes')).toHaveValue('twelve chars');
  });

  it('says dictation is unavailable in a browser without speech recognition', async () => {
    const { user } = open(report_fixture(), FOUR_PHOTOS, {}, { speech: null });
    await user.click(screen.getByText('Add notes by voice or text'));
    await user.click(screen.getByRole('button', { name: 'Start on-device dictation' }));
    expect(
      await screen.findByText('On-device dictation is unavailable in this browser. Type your notes below instead.'),
    ).toBeInTheDocument();
  });
});

describe('history review', () => {
  const candidates = Array.from({ length: 13 }, (_, n) => ({
    source_key: `jobs:rec_${n + 1}`,
    label: `Visit ${n + 1}`,
    module_id: 'jobs',
    updated_at: '2026-11-01T10:00:00.000Z',
    summary: { work_performed: `Work ${n + 1}` },
    version: n + 1,
  }));

  it('offers at most 12 records and saves the selection in list order', async () => {
    const { service, user } = open(report_fixture(), FOUR_PHOTOS, {
      workflow: (action, body) => {
        if (action === 'history') return candidates;
        if (action === 'sources') {
          const picked = (body.payload as { sources: Array<{ source_key: string }> }).sources;
          return {
            ...report_fixture(),
            revision: 5,
            source_records: candidates.filter((c) => picked.some((p) => p.source_key === c.source_key)),
          };
        }
        return undefined;
      },
    });
    await user.click(screen.getByRole('button', { name: 'Review relevant history' }));
    await screen.findByText('Select the records you actually reviewed');
    for (const n of [12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1])
      await user.click(screen.getByLabelText(new RegExp(`^Visit ${n} ·`)));
    expect(screen.getByLabelText(/^Visit 13 ·/)).toBeDisabled();
    await user.click(screen.getByLabelText(/^Visit 1 ·/));
    expect(screen.getByLabelText(/^Visit 13 ·/)).toBeEnabled();
    await user.click(screen.getByLabelText(/^Visit 13 ·/));
    await user.click(screen.getByRole('button', { name: 'Save reviewed source references' }));

    await screen.findByText('Sources reviewed for this report');
    const sent = service.calls.find((call) => call.body.action === 'sources');
    const keys = (sent?.body.payload as { sources: Array<{ source_key: string; version: number }> }).sources;
    expect(keys.map((source) => source.version)).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(sent?.body.revision).toBe(4);
    expect(screen.getByText('Source: jobs:rec_13 · version 13')).toBeInTheDocument();
    expect(screen.getAllByText('work performed: Work 2')).toHaveLength(1);
  });

  it('waits for unsaved edits to be saved before reviewing history', async () => {
    const { user } = open(report_fixture(), FOUR_PHOTOS);
    await user.type(screen.getByLabelText('Report title'), '!');
    expect(screen.getByText('Save report edits before reviewing source records.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Review relevant history' })).toBeDisabled();
  });

  it('shows the history failure', async () => {
    const { user } = open(report_fixture(), FOUR_PHOTOS, {
      workflow: (action) => {
        if (action === 'history') throw new Error('');
        return undefined;
      },
    });
    await user.click(screen.getByRole('button', { name: 'Review relevant history' }));
    expect(await screen.findByText('History could not load.')).toBeInTheDocument();
  });
});
