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

/** In place of a job's photo reports dialog. */
export function PhotoReportsDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal eyebrow="VISION" title="Photo reports" onClose={onClose}>
      <p className="status-text">{PHOTO_REPORTS_HOSTED_MESSAGE}</p>
    </Modal>
  );
}
