// The photo kept on this device until the service confirms it, with its three ways out.
import type { PendingPhoto } from './pending_photo_store';

export interface PendingPhotoBoxProps {
  pending: PendingPhoto;
  disabled: boolean;
  onRetry: () => void;
  onDiscard: () => void;
}

function download_copy(pending: PendingPhoto): void {
  const url = URL.createObjectURL(pending.blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = pending.name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function PendingPhotoBox({ pending, disabled, onRetry, onDiscard }: PendingPhotoBoxProps) {
  return (
    <section className="photo-pending" aria-label="Pending photo">
      <strong>Photo upload needs confirmation</strong>
      <p>
        Your photo is kept on this device when local recovery is available. Ostrabel checks whether it already arrived
        before retrying.
      </p>
      <div className="form-actions">
        <button type="button" className="button-primary" disabled={disabled} onClick={onRetry}>
          Check and retry upload
        </button>
        <button type="button" className="button-ghost" onClick={() => download_copy(pending)}>
          Download a copy
        </button>
        <button type="button" className="button-ghost" disabled={disabled} onClick={onDiscard}>
          Discard upload
        </button>
      </div>
    </section>
  );
}
