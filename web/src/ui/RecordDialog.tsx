import type { ReactNode } from 'react';
import { DialogActions } from './DialogActions';
import { Modal } from './Modal';
import './list_page.css';

export interface RecordDialogProps {
  title: string;
  subtitle?: string;
  /** The small heading above the title; the product's name by default. */
  eyebrow?: string;
  cardClassName?: string;
  /** The save state of the dialog's draft (`use_record_draft`). */
  draft: { saving: boolean; error: string; is_saving?: () => boolean };
  /** Asked to save when the form is sent (by its button or Enter in a field). */
  onSubmit: () => void;
  onClose: () => void;
  submitLabel: string;
  /** The submit button's words while the save is on its way. */
  busyLabel: string;
  /** Keeps the submit button off besides while saving (the draft is not complete). */
  submitDisabled?: boolean;
  submitTutorialId?: string;
  /**
   * How the form is laid out: `grid`, two columns with the failure and the buttons across the
   * foot; `stacked`, the failure at the top above the fields.
   */
  layout: 'grid' | 'stacked';
  /** Classes of the form beside the layout's own. */
  formClassName?: string;
  /** Inside the card above the form: what the dialog is about. */
  lead?: ReactNode;
  /** The first thing in the form: a kept draft waiting to be restored. */
  notice?: ReactNode;
  /** Cancel stays live while saving: it closes the dialog and leaves the save to finish. */
  cancelWhileSaving?: boolean;
  /** The page checks the fields itself and says why in its own words; the browser's checks stay off. */
  noValidate?: boolean;
  children: ReactNode;
}

const LAYOUT_CLASS = { grid: 'record-form-grid', stacked: 'record-form' } as const;

/**
 * The frame of a dialog that adds or edits a record: the form, why its last save failed, and
 * Cancel with the submit button that says while it saves (once it has taken longer than a
 * moment). While a save is on its way the dialog holds from the press on: neither Escape, the
 * backdrop nor the close button drops it, and it is not sent twice.
 */
export function RecordDialog({
  title,
  subtitle,
  eyebrow,
  cardClassName,
  draft,
  onSubmit,
  onClose,
  submitLabel,
  busyLabel,
  submitDisabled,
  submitTutorialId,
  layout,
  formClassName,
  lead,
  notice,
  cancelWhileSaving,
  noValidate,
  children,
}: RecordDialogProps) {
  const grid = layout === 'grid';
  // A save holds the dialog from the press on, before the dialog says that it is saving.
  const close_unless_saving = () => {
    if (!draft.is_saving?.()) onClose();
  };
  const failure = draft.error ? (
    <p className={grid ? 'alert field-wide' : 'alert'} role="alert">
      {draft.error}
    </p>
  ) : null;
  return (
    <Modal
      title={title}
      subtitle={subtitle}
      eyebrow={eyebrow}
      cardClassName={cardClassName}
      onClose={close_unless_saving}
      locked={draft.saving}
    >
      {lead}
      <form
        className={formClassName ? `${LAYOUT_CLASS[layout]} ${formClassName}` : LAYOUT_CLASS[layout]}
        noValidate={noValidate}
        onSubmit={(event) => {
          event.preventDefault();
          onSubmit();
        }}
      >
        {notice}
        {grid ? null : failure}
        {children}
        {grid ? failure : null}
        <DialogActions
          className={grid ? 'form-actions field-wide' : undefined}
          submitLabel={submitLabel}
          busyLabel={busyLabel}
          busy={draft.saving}
          submitDisabled={submitDisabled}
          tutorialId={submitTutorialId}
          cancelWhileBusy={cancelWhileSaving}
          onCancel={cancelWhileSaving ? onClose : close_unless_saving}
        />
      </form>
    </Modal>
  );
}
