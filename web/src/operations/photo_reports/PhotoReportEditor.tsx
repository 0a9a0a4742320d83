// The open photo report: its context, the photo waiting for upload, step 1 with the photos,
// and the writing, approval and hand-off sections below it.
import { Modal } from '../../ui';
import { DraftRecoveryNotice } from '../../records/DraftRecoveryNotice';
import { PendingPhotoBox } from './PendingPhotoBox';
import { PhotoCaptureStep } from './PhotoCaptureStep';
import { EditorWritingSections } from './writing/EditorWritingSections';
import { use_photo_report_editor, type EditorPrompts } from './use_photo_report_editor';
import type { PhotoReport } from './report_model';
import './photo_reports.css';

export interface PhotoReportEditorProps {
  workspaceId: string;
  reportId: string;
  onClose: () => void;
  /** What the editor asks the person (the browser's dialogs unless told). */
  prompts?: EditorPrompts;
}

function context_line(report: PhotoReport): string[] {
  const { customer, job_number, work_order_number, address } = report.context;
  return [
    report.status === 'approved' ? 'Approved' : 'Draft',
    customer || (job_number ? `Job ${job_number}` : ''),
    job_number,
    work_order_number,
    address,
  ].filter(Boolean);
}

export function PhotoReportEditor({ workspaceId, reportId, onClose, prompts }: PhotoReportEditorProps) {
  const editor = use_photo_report_editor(workspaceId, reportId, prompts);
  const { state, actions } = editor;
  const report = state.loaded?.report ?? null;
  const photos = state.loaded?.photos ?? [];
  const busy = state.busy !== '';
  const close = () => {
    if (editor.may_close()) onClose();
  };
  return (
    <Modal
      eyebrow="OSTRABEL VISION"
      title={report?.status === 'approved' ? 'Approved service report' : 'Document this visit'}
      onClose={close}
      locked={busy}
      cardClassName="photo-report-editor"
    >
      {busy ? (
        <p className="status-text" role="status">
          {state.busy}…
        </p>
      ) : null}
      {state.error ? (
        <div className="alert" role="alert">
          <span>{state.error}</span>{' '}
          <button type="button" className="button-ghost" disabled={busy} onClick={() => void actions.reload()}>
            Reload saved report
          </button>
        </div>
      ) : null}
      {state.notice ? (
        <p className="status-text success" role="status">
          {state.notice}
        </p>
      ) : null}
      {state.recovery_notice ? (
        <p className="alert alert-warning" role="status">
          {state.recovery_notice}
        </p>
      ) : null}
      {state.read_only ? null : <DraftRecoveryNotice recovery={state.recovery} />}
      {/* Shown on a read-only report too: a photo kept on this device is never hidden from its owner. */}
      {state.pending ? (
        <PendingPhotoBox
          pending={state.pending}
          disabled={busy}
          onRetry={() => void actions.retry_upload()}
          onDiscard={() => void actions.discard_pending()}
        />
      ) : null}
      {report ? (
        <>
          <p className="photo-report-context">
            {context_line(report).map((part, index) => (
              <span key={index}>{part}</span>
            ))}
          </p>
          <PhotoCaptureStep
            photos={photos}
            read_only={state.read_only}
            locked={state.locked}
            caption={state.draft.caption}
            stage={state.draft.stage}
            onCaption={(caption) => actions.edit({ caption })}
            onStage={(stage) => actions.edit({ stage })}
            onPhoto={(file) => void actions.add_photo(file)}
            onEditCaption={(photo) => void actions.edit_caption(photo.id, photo.caption)}
            onRemove={(photo) => void actions.remove(photo.id)}
          />
          <EditorWritingSections workspace_id={workspaceId} editor={editor} />
        </>
      ) : null}
    </Modal>
  );
}
