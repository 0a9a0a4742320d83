export interface DialogActionsProps {
  /** The submit button's words; while `busy` they become `busyLabel`. */
  submitLabel: string;
  busyLabel: string;
  busy: boolean;
  onCancel: () => void;
  /** Disables the submit button besides while busy. */
  submitDisabled?: boolean;
  tutorialId?: string;
  className?: string;
  /** Cancel stays live while busy: it closes the dialog and leaves the work to finish. */
  cancelWhileBusy?: boolean;
}

/** The foot of a form dialog: Cancel, and the submit button that says when it is working. */
export function DialogActions({
  submitLabel,
  busyLabel,
  busy,
  onCancel,
  submitDisabled = false,
  tutorialId,
  className = 'button-row form-actions',
  cancelWhileBusy = false,
}: DialogActionsProps) {
  return (
    <div className={className}>
      <button type="button" className="button-ghost" onClick={onCancel} disabled={busy && !cancelWhileBusy}>
        Cancel
      </button>
      <button type="submit" className="button-primary" data-tutorial-id={tutorialId} disabled={busy || submitDisabled}>
        {busy ? busyLabel : submitLabel}
      </button>
    </div>
  );
}
