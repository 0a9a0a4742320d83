// The button that chooses a backup file. In the desktop window it opens the host's own file
// chooser: the host opens the chosen file and the page gets only its handle, so a large backup
// never passes through the page. In the browser it is the file dialog of a file input.
import { useState } from 'react';
import { is_desktop_runtime } from '../host/runtime';
import { failure_message } from '../ui';
import type { HostChosenBackup } from '../host/commands';
import { choose_backup_on_host } from './backup_transfer';
import { FileChooserButton } from './FileChooserButton';

export type BackupFileKind = 'backup' | 'protected';

// The browser's file dialog offers what the host's chooser filters on.
const ACCEPTED: Record<BackupFileKind, string> = {
  backup: 'application/json,.json',
  protected: '.ldvbackup,application/json',
};

export interface BackupFileButtonProps {
  label: string;
  kind: BackupFileKind;
  look: 'button-primary' | 'button-ghost';
  disabled?: boolean;
  tutorialId?: string;
  /** Gets the chosen file; nothing happens when the user cancels the dialog. */
  onChoose: (chosen: File | HostChosenBackup) => unknown;
  /** Told why the host could not open the chosen file. */
  onFailure: (message: string) => void;
}

export function BackupFileButton({
  label,
  kind,
  look,
  disabled = false,
  tutorialId,
  onChoose,
  onFailure,
}: BackupFileButtonProps) {
  const [choosing, set_choosing] = useState(false);
  if (!is_desktop_runtime()) {
    return (
      <FileChooserButton
        label={label}
        accept={ACCEPTED[kind]}
        look={look}
        disabled={disabled}
        tutorialId={tutorialId}
        onChoose={onChoose}
      />
    );
  }
  const choose = async () => {
    set_choosing(true);
    try {
      let chosen: HostChosenBackup | null;
      try {
        chosen = await choose_backup_on_host(kind);
      } catch (error) {
        onFailure(failure_message(error, 'The chosen file could not be opened.'));
        return;
      }
      if (chosen) await onChoose(chosen);
    } finally {
      set_choosing(false);
    }
  };
  return (
    <button
      type="button"
      className={look}
      data-tutorial-id={tutorialId}
      disabled={disabled || choosing}
      onClick={() => void choose()}
    >
      {label}
    </button>
  );
}
