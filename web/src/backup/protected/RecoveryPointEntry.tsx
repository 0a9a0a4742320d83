// One recovery point of the protected backup folder in a list: when it was saved, its size and
// name, and the buttons given for it.
import type { ReactNode } from 'react';
import type { ProtectedBackupFile } from './protected_store';
import { file_size_text, local_time_text } from './protected_backups';

export function RecoveryPointEntry({
  file,
  latest = false,
  children,
}: {
  file: ProtectedBackupFile;
  /** The newest point: titled "Latest recovery point", its time among the details. */
  latest?: boolean;
  children: ReactNode;
}) {
  return (
    <li className="protected-history-entry">
      <div>
        <strong>{latest ? 'Latest recovery point' : local_time_text(file.modified_ms)}</strong>
        <p className="muted">
          {latest ? `${local_time_text(file.modified_ms)} · ` : ''}
          {file_size_text(file.size)} · {file.name}
        </p>
      </div>
      <div className="button-row">{children}</div>
    </li>
  );
}
