import { useId, type ReactNode } from 'react';
import './chrome.css';

export interface ModalProps {
  title: string;
  subtitle?: string;
  children?: ReactNode;
  onClose: () => void;
  /** Accessible name of the close button. */
  closeLabel?: string;
  /** While true, neither the close button nor the backdrop closes the dialog. */
  locked?: boolean;
}

/** The dialog shell of every page: a backdrop over the page and a card with a close button. */
export function Modal({ title, subtitle, children, onClose, closeLabel = 'Close', locked = false }: ModalProps) {
  const title_id = useId();
  const close = () => {
    if (!locked) onClose();
  };
  return (
    <div
      className="modal-backdrop"
      data-testid="modal-backdrop"
      onMouseDown={(event) => {
        // Only a press on the backdrop itself closes; presses inside the card do not.
        if (event.target === event.currentTarget) close();
      }}
    >
      <section className="modal-card" role="dialog" aria-modal="true" aria-labelledby={title_id}>
        <button type="button" className="modal-close" aria-label={closeLabel} onClick={close} disabled={locked}>×</button>
        <p className="eyebrow">OSTRABEL</p>
        <h2 id={title_id}>{title}</h2>
        {subtitle ? <p className="modal-subtitle">{subtitle}</p> : null}
        {children}
      </section>
    </div>
  );
}
