// The desktop host's backup file chooser in page tests: the file the user "chooses" is a text the
// test gives, which the fake host keeps behind a handle, checks and restores as the host does; the
// page never gets the text.
//
//   choose_backup_text(host, 'backup.json', JSON.stringify(bundle));   // null: the user cancels
import type { FakeDesktopHost } from '../fake_desktop_host';
import { restore_desktop_backup, validate_backup_bundle } from './commands';

interface Bundle {
  workspaces: unknown[];
  records: unknown[];
  workflows: unknown[];
}

export function choose_backup_text(host: FakeDesktopHost, name: string, text: string | null): void {
  const held = new Map<string, string>();
  let chosen = 0;
  const file_of = (args: Record<string, unknown>): string => {
    const file = held.get(String(args.handle));
    if (file === undefined) throw new Error('Choose the backup file again.');
    return file;
  };
  host.handle('choose_backup_file', () => {
    if (text === null) return null;
    chosen += 1;
    const handle = `chosen_${chosen}`;
    held.set(handle, text);
    return { handle, name };
  });
  host.handle('open_chosen_backup', (args) => {
    let bundle: unknown;
    try {
      bundle = JSON.parse(file_of(args));
    } catch (error) {
      if (error instanceof SyntaxError) throw new Error('Unsupported backup format.');
      throw error;
    }
    const invalid = validate_backup_bundle(bundle);
    if (invalid) throw new Error(invalid);
    const { workspaces, records, workflows } = bundle as Bundle;
    return {
      name,
      protected: false,
      workspaces: workspaces.length,
      records: records.length,
      workflows: workflows.length,
    };
  });
  host.handle('restore_chosen_backup', (args, fake) => {
    const file = file_of(args);
    held.delete(String(args.handle));
    return restore_desktop_backup(fake.database(), { bundle: file });
  });
  host.handle('forget_chosen_backup', (args) => {
    held.delete(String(args.handle));
    return null;
  });
}
