// Job photo reports are kept by the hosted service; in this window they are reached on the
// website. Stands where the photo reports dialog and list will be.
import { Modal } from '../../ui';

export const PHOTO_REPORTS_HOSTED_MESSAGE = 'Open Ostrabel on the website and sign in to use shared photo reports.';

/** In place of a customer's photo reports list. */
export function PhotoReportsNotice() {
  return (
    <section className="photo-reports-notice" aria-label="Photo service history">
      <h3>Photo service history</h3>
      <p className="status-text">{PHOTO_REPORTS_HOSTED_MESSAGE}</p>
    </section>
  );
}

/** A job's photo reports: over the customers page, the work-orders page and the technician workflow. */
export function PhotoReportsDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal eyebrow="OSTRABEL VISION" title="Job photo reports" closeLabel="Close job photo reports" onClose={onClose}>
      <section className="photo-reports-list" aria-label="Photo reports">
        <p className="status-text">{PHOTO_REPORTS_HOSTED_MESSAGE}</p>
      </section>
      <div className="form-actions">
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
