// The owner's choices for automatic protected backups and what the last backup and recovery
// test left behind, kept in this web view's storage; and the recovery-point budget.

export const PROTECTION_SETTINGS_KEY = 'lindenvale.backup-protection.v1';

export const MIN_RETENTION = 3;
export const MAX_RETENTION = 60;
export const DEFAULT_RETENTION = 30;
export const MAX_RECENT_POINTS = 8;
export const MAX_DAILY_POINTS = 14;

export interface BackupProtectionSettings {
  enabled: boolean;
  directory: string;
  retention: number;
  /** "OneDrive", "Local Documents" or "Custom folder"; "" before the first choice. */
  provider: string;
  cloud_detected: boolean;
  last_backup_at: string;
  last_backup_path: string;
  last_verified_at: string;
  last_verified_path: string;
  last_verify_error: string;
}

export const DEFAULT_PROTECTION_SETTINGS: Readonly<BackupProtectionSettings> = {
  enabled: false,
  directory: '',
  retention: DEFAULT_RETENTION,
  provider: '',
  cloud_detected: false,
  last_backup_at: '',
  last_backup_path: '',
  last_verified_at: '',
  last_verified_path: '',
  last_verify_error: '',
};

/** The value as a whole number of recovery points from 3 to 60; 30 for what is no number. */
export function clamp_retention(value: unknown): number {
  let number: number;
  try {
    number = Math.floor(Number(value));
  } catch {
    return DEFAULT_RETENTION;
  }
  if (!Number.isFinite(number)) return DEFAULT_RETENTION;
  return Math.min(MAX_RETENTION, Math.max(MIN_RETENTION, number));
}

export interface RetentionSplit {
  total: number;
  recent: number;
  daily: number;
  weekly: number;
}

export function split_retention(value: unknown): RetentionSplit {
  const total = clamp_retention(value);
  const recent = Math.min(MAX_RECENT_POINTS, total);
  const daily = Math.min(MAX_DAILY_POINTS, total - recent);
  return { total, recent, daily, weekly: Math.max(0, total - recent - daily) };
}

export function retention_label(value: unknown): string {
  const { total, recent, daily, weekly } = split_retention(value);
  const label = `${total} recovery-point budget: up to ${recent} recent · up to ${daily} daily`;
  return weekly > 0 ? `${label} · up to ${weekly} weekly` : label;
}

function text_field(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The stored settings; defaults for anything missing, damaged or of the wrong type. */
export function load_protection_settings(storage: Storage = localStorage): BackupProtectionSettings {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(PROTECTION_SETTINGS_KEY) ?? 'null');
  } catch {
    stored = null;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
    return { ...DEFAULT_PROTECTION_SETTINGS };
  }
  const s = stored as Record<string, unknown>;
  return {
    enabled: s.enabled === true,
    directory: text_field(s.directory),
    retention: clamp_retention(s.retention),
    provider: text_field(s.provider),
    cloud_detected: s.cloud_detected === true,
    last_backup_at: text_field(s.last_backup_at),
    last_backup_path: text_field(s.last_backup_path),
    last_verified_at: text_field(s.last_verified_at),
    last_verified_path: text_field(s.last_verified_path),
    last_verify_error: text_field(s.last_verify_error),
  };
}

/** Stores the settings (retention clamped) and answers them as stored. */
export function save_protection_settings(
  settings: BackupProtectionSettings,
  storage: Storage = localStorage,
): BackupProtectionSettings {
  const saved = { ...settings, retention: clamp_retention(settings.retention) };
  storage.setItem(PROTECTION_SETTINGS_KEY, JSON.stringify(saved));
  return saved;
}
