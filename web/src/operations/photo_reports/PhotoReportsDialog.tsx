// A job's photo reports over the page that opened them: the customers page, the work orders
// and the technician workflow.
import { Modal } from '../../ui';
import { PhotoReportsList } from './PhotoReportsList';

export interface PhotoReportsDialogProps {
  workspaceId: string;
  jobId: string;
  workOrderId?: string;
  onClose: () => void;
}

export function PhotoReportsDialog({ workspaceId, jobId, workOrderId, onClose }: PhotoReportsDialogProps) {
  return (
    <Modal eyebrow="OSTRABEL VISION" title="Job photo reports" closeLabel="Close job photo reports" onClose={onClose}>
      <PhotoReportsList workspaceId={workspaceId} jobId={jobId} workOrderId={workOrderId} />
      <div className="form-actions">
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
