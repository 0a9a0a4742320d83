// Saved offline corrections: the copies of local edits that touched the records of a reversed
// import, kept in this browser for the signed-in user and business until downloaded.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  IMPORT_CONFLICTS_SAVED_EVENT,
  read_import_corrections,
  type OfflineCorrection,
} from '../journal/import_corrections';
import { assert_same_signed_in_user } from '../journal/signed_in_user';
import { download_text_file } from '../wizard/download_file';
import { SESSION_STORAGE_KEY } from './ImportRecoveryPanel';

const READ_FAILED = 'Could not read saved offline corrections.';
const DOWNLOAD_FAILED = 'Could not confirm access to saved corrections.';
export const OFFLINE_CORRECTIONS_FILE = 'ostrabel-offline-import-corrections.json';

const message_of = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export interface OfflineCorrectionsPanelProps {
  userId: string;
  workspaceId: string;
  /** Offers the file (by default as a browser download). */
  download?: (text: string, fileName: string, type: string) => void;
}

export function OfflineCorrectionsPanel({
  userId,
  workspaceId,
  download = download_text_file,
}: OfflineCorrectionsPanelProps) {
  const [entries, set_entries] = useState<OfflineCorrection[]>([]);
  const [message, set_message] = useState('');
  const latest = useRef(0);

  const load = useCallback(() => {
    latest.current += 1;
    const read = latest.current;
    read_import_corrections(userId, workspaceId).then(
      (found) => {
        if (read !== latest.current) return;
        set_entries(found);
        set_message('');
      },
      (error: unknown) => {
        if (read !== latest.current) return;
        set_entries([]);
        set_message(message_of(error, READ_FAILED));
      },
    );
  }, [userId, workspaceId]);

  useEffect(() => {
    load();
    const on_saved = () => load();
    const on_storage = (event: StorageEvent) => {
      if (event.key !== SESSION_STORAGE_KEY && event.key !== null) return;
      latest.current += 1;
      set_entries([]);
      set_message('');
    };
    window.addEventListener(IMPORT_CONFLICTS_SAVED_EVENT, on_saved);
    window.addEventListener('storage', on_storage);
    return () => {
      latest.current += 1;
      window.removeEventListener(IMPORT_CONFLICTS_SAVED_EVENT, on_saved);
      window.removeEventListener('storage', on_storage);
    };
  }, [load]);

  const save_copies = async () => {
    try {
      const copies = await read_import_corrections(userId, workspaceId);
      await assert_same_signed_in_user(userId);
      download(
        JSON.stringify({ workspace_id: workspaceId, copies }, null, 2),
        OFFLINE_CORRECTIONS_FILE,
        'application/json',
      );
    } catch (error) {
      set_message(message_of(error, DOWNLOAD_FAILED));
    }
  };

  if (entries.length === 0 && !message) return null;
  const count = entries.length;
  return (
    <section className="offline-corrections card stack" aria-label="Saved offline corrections">
      <h2>Saved offline corrections</h2>
      {message ? (
        <p className="alert" role="alert">
          {message}
        </p>
      ) : null}
      {count > 0 ? (
        <>
          <p>
            {`${count} offline ${count === 1 ? 'change' : 'changes'} referred to an import that an owner reversed. Your edits are kept here while other records continue to sync.`}
          </p>
          <p>
            Download these copies, compare them with your current records, and enter any corrections using current
            record references. The download does not restore deleted imports.
          </p>
          <button type="button" className="button-secondary" onClick={() => void save_copies()}>
            Download saved offline corrections
          </button>
          <details>
            <summary>View saved record references</summary>
            <ul>
              {entries.map((entry) => (
                <li key={`${entry.collection}\n${entry.key}\n${entry.saved_at}\n${JSON.stringify(entry.local)}`}>
                  {`${entry.key} · ${entry.saved_at}`}
                </li>
              ))}
            </ul>
          </details>
        </>
      ) : null}
    </section>
  );
}
