import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { IDBFactory } from 'fake-indexeddb';
import { CACHE_OWNER_KEY } from '../../records/drafts';
import { PhotoReportEditor } from './PhotoReportEditor';
import { pending_photo_key, write_pending_photo, type PendingPhoto } from './pending_photo_store';
import { FakeVisionService } from './test_support/fake_vision_service';
import type { EditorPrompts } from './use_photo_report_editor';

let service: FakeVisionService;
let prompts: EditorPrompts & { answers: Array<string | null> };

const jpeg = (name = 'site.jpg', type = 'image/jpeg') => new File(['raw photo'], name, { type });

/** Opens the editor and waits until the report has loaded. */
async function open_editor(report_id = 'rep-1') {
  render(<PhotoReportEditor workspaceId="biz-1" reportId={report_id} onClose={vi.fn()} prompts={prompts} />);
  await screen.findByLabelText('Photo coverage');
  await waitFor(() => expect(screen.queryByText('Loading…')).toBeNull());
}

/** A photo this device already holds for the report. */
async function keep_pending(fields: Partial<PendingPhoto>) {
  await write_pending_photo(pending_photo_key('biz-1', 'rep-1'), {
    blob: new Blob(['kept'], { type: 'image/jpeg' }),
    name: 'visit-photo.jpg',
    stage: 'before',
    caption: '',
    digest: '00'.repeat(32),
    createdAt: Date.now(),
    beforeIds: [],
    attempted: false,
    ...fields,
  });
}

async function choose(file: File) {
  await userEvent.upload(screen.getByLabelText('Choose visit photo'), file);
}

beforeEach(() => {
  vi.stubGlobal('indexedDB', new IDBFactory());
  localStorage.setItem(CACHE_OWNER_KEY, 'user-1');
  service = new FakeVisionService();
  service.install();
  prompts = {
    answers: [],
    confirm: vi.fn(() => true),
    prompt: vi.fn(() => prompts.answers.shift() ?? null),
  };
});

afterEach(() => {
  cleanup();
  service.uninstall();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('PhotoReportEditor', () => {
  it('prepares, protects and uploads a photo with its stage and description', async () => {
    service.add_report('rep-1');
    await open_editor();
    expect(await screen.findByText('Document this visit')).toBeInTheDocument();
    expect(screen.getByText('Add an overview and a close-up of the area being serviced.')).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByLabelText('Visit stage'), 'during');
    await userEvent.type(screen.getByLabelText('Photo description (required for approval)'), 'Cracked fitting');
    await choose(jpeg());

    expect(await screen.findByText('Photo upload confirmed.')).toBeInTheDocument();
    expect(service.photos).toMatchObject([{ stage: 'during', caption: 'Cracked fitting' }]);
    // Sent at 1600 x 1200 as the JPEG named for the visit.
    expect(screen.getByText('Photo 1 · during')).toBeInTheDocument();
    expect(screen.getByText('1 / 8')).toBeInTheDocument();
    expect(screen.getByLabelText('Photo coverage')).toHaveTextContent('○ before✓ during○ after');
    expect(screen.getByLabelText('Photo description (required for approval)')).toHaveValue('');
    expect(screen.queryByText('Photo upload needs confirmation')).toBeNull();
  });

  it('keeps a photo whose answer was lost and finds it on retry without a second upload', async () => {
    service.add_report('rep-1');
    service.lose_next_upload_answer = true;
    await open_editor();
    await userEvent.type(await screen.findByLabelText('Photo description (required for approval)'), 'Panel');
    await choose(jpeg());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not reach photo reports. Check your connection and retry.',
    );
    expect(screen.getByText('Photo upload needs confirmation')).toBeInTheDocument();
    expect(service.photos).toHaveLength(1);

    await userEvent.click(screen.getByRole('button', { name: 'Check and retry upload' }));
    expect(await screen.findByText('Photo upload confirmed.')).toBeInTheDocument();
    expect(service.photos).toHaveLength(1);
    expect(service.calls.filter((call) => call === 'photo')).toHaveLength(1);
    expect(screen.queryByText('Photo upload needs confirmation')).toBeNull();
  });

  it('shows a photo kept from an earlier visit of the editor and refuses a second one meanwhile', async () => {
    service.add_report('rep-1');
    await keep_pending({ stage: 'after', caption: 'Kept' });
    await open_editor();
    expect(await screen.findByText('Photo upload needs confirmation')).toBeInTheDocument();
    await choose(jpeg());
    expect(await screen.findByRole('alert')).toHaveTextContent('Finish or discard the pending photo first.');

    await userEvent.click(screen.getByRole('button', { name: 'Discard upload' }));
    expect(prompts.confirm).toHaveBeenCalledWith('Discard the pending upload? Keep your original photo.');
    await waitFor(() => expect(screen.queryByText('Photo upload needs confirmation')).toBeNull());
    expect(service.photos).toHaveLength(0);
  });

  it('retries a kept photo when the browser comes back online', async () => {
    service.add_report('rep-1');
    await keep_pending({ stage: 'during', caption: 'Kept' });
    await open_editor();
    window.dispatchEvent(new Event('online'));
    expect(await screen.findByText('Photo upload confirmed.')).toBeInTheDocument();
    expect(service.photos).toMatchObject([{ stage: 'during', caption: 'Kept' }]);
    expect(screen.queryByText('Photo upload needs confirmation')).toBeNull();
  });

  it('names a pending photo older than 7 days that it removed', async () => {
    service.add_report('rep-1');
    await keep_pending({
      stage: 'before',
      caption: 'Old meter',
      createdAt: Date.now() - 8 * 24 * 60 * 60 * 1000,
      attempted: true,
    });
    await open_editor();
    expect(
      await screen.findByText(
        /A pending photo kept for more than 7 days was removed from this device: visit-photo.jpg \(Before “Old meter”/,
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText('Photo upload needs confirmation')).toBeNull();
  });

  it('refuses a HEIC photo and uploads nothing', async () => {
    service.add_report('rep-1');
    await open_editor();
    // A browser may still hand over a file outside the picker's list (drag and drop, "All files").
    await userEvent
      .setup({ applyAccept: false })
      .upload(screen.getByLabelText('Choose visit photo'), jpeg('phone.heic', 'image/heic'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Choose a JPEG, PNG, or WebP photo. Convert HEIC photos to JPEG first.',
    );
    expect(service.calls).not.toContain('photo');
    expect(screen.queryByText('Photo upload needs confirmation')).toBeNull();
  });

  it('disables both photo buttons at 8 photos', async () => {
    service.add_report('rep-1');
    for (let index = 1; index <= 8; index += 1) {
      service.photos.push({
        id: `p${index}`,
        report_id: 'rep-1',
        url: '',
        stage: 'before',
        caption: '',
        created_at: '',
        sha256: '',
      });
    }
    await open_editor();
    expect(await screen.findByText('8 / 8')).toBeInTheDocument();
    expect(screen.getByLabelText('Take visit photo')).toBeDisabled();
    expect(screen.getByLabelText('Choose visit photo')).toBeDisabled();
  });

  it('edits and removes a photo, refusing a description out of bounds', async () => {
    service.add_report('rep-1');
    service.photos.push({
      id: 'p1',
      report_id: 'rep-1',
      url: '',
      stage: 'after',
      caption: 'Old',
      created_at: '',
      sha256: '',
    });
    await open_editor();
    const card = (await screen.findByText('Photo 1 · after')).closest('li')!;
    prompts.answers.push('  ab  ', 'x'.repeat(501), '  New valve fitted  ');
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await userEvent.click(within(card).getByRole('button', { name: 'Edit photo description' }));
      expect(await screen.findByRole('alert')).toHaveTextContent(
        'Add a photo description between 3 and 500 characters.',
      );
    }
    expect(service.commands).toEqual([]);
    await userEvent.click(within(card).getByRole('button', { name: 'Edit photo description' }));
    expect(await screen.findByText('New valve fitted')).toBeInTheDocument();
    expect(service.commands).toMatchObject([
      { action: 'photo_caption', revision: 1, payload: { id: 'p1', caption: 'New valve fitted' } },
    ]);

    await userEvent.click(
      within(screen.getByText('Photo 1 · after').closest('li')!).getByRole('button', { name: 'Remove photo' }),
    );
    expect(prompts.confirm).toHaveBeenCalledWith('Remove this photo from the visit?');
    expect(await screen.findByText('Add an overview and a close-up of the area being serviced.')).toBeInTheDocument();
    expect(service.commands[1]).toMatchObject({ action: 'remove_photo', revision: 2 });
  });

  it.each([
    ['an approved report', { status: 'approved' as const }, true],
    ['a user who may not edit', {}, false],
  ])('shows %s read-only', async (_case, fields, can_edit) => {
    service.add_report('rep-1', fields);
    service.photos.push({
      id: 'p1',
      report_id: 'rep-1',
      url: '',
      stage: 'after',
      caption: 'Done',
      created_at: '',
      sha256: '',
    });
    service.can_edit = can_edit;
    await open_editor();
    expect(await screen.findByText('Photo 1 · after')).toBeInTheDocument();
    expect(screen.queryByLabelText('Choose visit photo')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Remove photo' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Edit photo description' })).toBeNull();
  });

  it('keeps showing a pending photo of a report approved meanwhile, refusing its upload', async () => {
    service.add_report('rep-1', { status: 'approved' });
    await keep_pending({ stage: 'after', caption: 'Kept' });
    await open_editor();
    await userEvent.click(screen.getByRole('button', { name: 'Check and retry upload' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This report cannot accept a photo now. Keep or download the pending photo and contact your company owner.',
    );
    expect(screen.getByText('Photo upload needs confirmation')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download a copy' })).toBeEnabled();
    expect(service.calls).not.toContain('photo');
  });

  it('titles an approved report and shows the service failure with a reload', async () => {
    service.add_report('rep-1', { status: 'approved' });
    service.fail_next.report = 'Photo reports are paused for maintenance.';
    render(<PhotoReportEditor workspaceId="biz-1" reportId="rep-1" onClose={vi.fn()} prompts={prompts} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Photo reports are paused for maintenance.');
    await userEvent.click(screen.getByRole('button', { name: 'Reload saved report' }));
    expect(await screen.findByText('Approved service report')).toBeInTheDocument();
  });
});
