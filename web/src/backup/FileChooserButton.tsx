// A button that opens the file dialog: a label around a hidden file input. The chosen file goes to
// `onChoose`; once that has ended the input is cleared, so the same file can be chosen again.
import { useRef } from 'react';
import './file_chooser.css';

export interface FileChooserButtonProps {
  label: string;
  /** The file types offered, as the input's `accept`. */
  accept: string;
  /** The button's look: "button-primary" or "button-ghost". */
  look: 'button-primary' | 'button-ghost';
  disabled?: boolean;
  tutorialId?: string;
  onChoose: (file: File) => unknown;
}

export function FileChooserButton({
  label,
  accept,
  look,
  disabled = false,
  tutorialId,
  onChoose,
}: FileChooserButtonProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <label className={`${look} file-chooser-button${disabled ? ' disabled' : ''}`} data-tutorial-id={tutorialId}>
      {label}
      <input
        ref={input}
        type="file"
        accept={accept}
        className="visually-hidden"
        disabled={disabled}
        onChange={(event) => {
          const file = event.target.files?.[0];
          if (!file) return;
          void Promise.resolve(onChoose(file)).finally(() => {
            if (input.current) input.current.value = '';
          });
        }}
      />
    </label>
  );
}
