// The page's backup entry points, and the row check a desktop restore no longer runs in the
// page, as one module for the desktop backup bench.
export {
  choose_backup_on_host,
  export_backup_bundle,
  open_backup_file,
  restore_backup_bundle,
  restore_opened_backup,
  save_backup_file,
} from '../src/backup/backup_transfer';
export { check_backup_bundle } from '../src/backup/bundle';
