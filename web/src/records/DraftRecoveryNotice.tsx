// The status notice at the top of a record form: an older draft to restore or discard,
// a draft that could not be kept, or that the current work is protected.
import type { DraftRecovery } from './use_draft_recovery';

export function DraftRecoveryNotice({ recovery }: { recovery: DraftRecovery<unknown> }) {
  if (recovery.candidate !== null) {
    return (
      <div className="form-recovery alert alert-warning stack" role="status">
        <strong>Unfinished draft found on this device.</strong>
        <span> Restore it and review the details before saving. It has not been submitted.</span>
        <div className="toolbar">
          <button type="button" className="button-primary" onClick={recovery.restore}>
            Restore draft
          </button>
          <button type="button" className="button-ghost" onClick={recovery.discard}>
            Discard old draft
          </button>
        </div>
      </div>
    );
  }
  if (recovery.warning) {
    return (
      <div className="form-recovery alert alert-warning" role="status">
        {recovery.warning}
      </div>
    );
  }
  if (recovery.protectedDraft) {
    return (
      <div className="form-recovery status-text" role="status">
        Draft protected on this device. Reopen this form to recover it. It is not saved to the company record yet.
      </div>
    );
  }
  return null;
}

export default DraftRecoveryNotice;
