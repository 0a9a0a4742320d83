// The update banner's state and rules, without React: when to check, how an install runs, and
// what the banner says. DesktopUpdateBanner renders it.
import type { UpdateCheckResult, UpdateProgress } from './update_client';
import { describe_update_error } from './update_client';

export type UpdatePhase = 'idle' | 'checking' | 'preparing' | 'downloading' | 'installing' | 'installed';

export interface UpdateBannerState {
  result: UpdateCheckResult | null;
  phase: UpdatePhase;
  error: string;
  dialog_open: boolean;
  confirmed: boolean;
  progress: UpdateProgress | null;
  last_checked: Date | null;
  offered_version: string | null;
}

export interface UpdateBannerDeps {
  check(): Promise<UpdateCheckResult | undefined>;
  install(version: string, confirmed: boolean): Promise<void>;
  drain(): Promise<() => void>;
  listen(callback: (progress: UpdateProgress) => void): () => void;
  now(): Date;
  /** True while the page is hidden, the browser says it is offline, … */
  page_hidden(): boolean;
  offline(): boolean;
}

export const CHECK_INTERVAL_MS = 21_600_000;

export const INITIAL_STATE: UpdateBannerState = {
  result: null,
  phase: 'idle',
  error: '',
  dialog_open: false,
  confirmed: false,
  progress: null,
  last_checked: null,
  offered_version: null,
};

export function is_busy(phase: UpdatePhase): boolean {
  return phase === 'preparing' || phase === 'downloading' || phase === 'installing';
}

/** The download's percentage, when the last progress has a total. */
export function progress_percent(progress: UpdateProgress | null): number | null {
  if (!progress || !progress.total) return null;
  return Math.min(100, Math.floor((progress.downloaded / progress.total) * 100));
}

export function status_line(state: UpdateBannerState): string {
  switch (state.phase) {
    case 'checking':
      return 'Checking for updates…';
    case 'installed':
      return 'Update installed. Close and reopen Ostrabel when you are ready.';
    case 'installing':
      return 'Installing update… Ostrabel may close while the installer finishes.';
    case 'preparing':
      return 'Finishing saved work before updating…';
    case 'downloading': {
      const percent = progress_percent(state.progress);
      return percent === null ? 'Downloading update…' : `Downloading update · ${percent}%`;
    }
    default:
      break;
  }
  if (state.error) return 'Update needs attention.';
  if (state.result?.status === 'available' && state.result.version) {
    return `Version ${state.result.version} is available.`;
  }
  if (state.result?.status === 'disabled') return 'Desktop updates are not available for this build yet.';
  if (state.result?.status === 'up_to_date') return 'You have the latest available version.';
  return 'Preparing to check for updates…';
}

export function has_offer(state: UpdateBannerState): boolean {
  return state.result?.status === 'available' && !!state.result.version;
}

/** The banner's controller: one per shown banner. */
export class UpdateBanner {
  private current: UpdateBannerState = INITIAL_STATE;
  private listeners = new Set<() => void>();
  private check_in_flight = false;
  private install_in_flight = false;
  private installed = false;
  private shown = false;
  private timer: ReturnType<typeof setInterval> | undefined;
  private stop_listening: (() => void) | undefined;

  constructor(private readonly deps: UpdateBannerDeps) {}

  state = (): UpdateBannerState => this.current;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<UpdateBannerState>): void {
    if (!this.shown) return;
    this.current = { ...this.current, ...change };
    for (const listener of this.listeners) listener();
  }

  /** The banner appeared: check now, every six hours, and follow the install's progress. */
  start(): void {
    if (this.shown) return;
    this.shown = true;
    void this.check();
    this.timer = setInterval(() => {
      if (this.deps.page_hidden() || this.deps.offline() || this.current.dialog_open) return;
      void this.check();
    }, CHECK_INTERVAL_MS);
    this.stop_listening = this.deps.listen((progress) => this.on_progress(progress));
  }

  /** The banner went away: nothing that arrives later changes anything. */
  stop(): void {
    this.shown = false;
    clearInterval(this.timer);
    this.stop_listening?.();
    this.stop_listening = undefined;
  }

  async check(): Promise<void> {
    if (this.check_in_flight || this.install_in_flight || this.installed) return;
    this.check_in_flight = true;
    this.set({ phase: 'checking', error: '' });
    try {
      const result = await this.deps.check();
      if (result) {
        this.set({
          offered_version: result.version,
          result,
          last_checked: this.deps.now(),
          confirmed: false,
        });
      }
    } catch (failure) {
      const kept = this.current.result;
      this.set({
        offered_version: null,
        result: kept ? { ...kept, version: null, status: 'up_to_date' } : null,
        error: describe_update_error(failure, 'check'),
      });
    } finally {
      this.check_in_flight = false;
      this.set({ phase: 'idle' });
    }
  }

  private on_progress(progress: UpdateProgress): void {
    if (!this.install_in_flight || progress.version !== this.current.offered_version) return;
    this.set({ progress, phase: progress.phase });
  }

  async install(): Promise<void> {
    const version = this.current.offered_version;
    if (!this.current.confirmed || !version || this.check_in_flight || this.install_in_flight || this.installed) {
      return;
    }
    this.install_in_flight = true;
    this.set({ error: '', progress: null, phase: 'preparing' });
    let release: (() => void) | undefined;
    try {
      release = await this.deps.drain();
      this.set({ phase: 'downloading' });
      await this.deps.install(version, true);
      this.installed = true;
      this.set({ phase: 'installed' });
    } catch (failure) {
      this.set({ error: describe_update_error(failure, 'install'), confirmed: false, phase: 'idle' });
    } finally {
      this.install_in_flight = false;
      release?.();
    }
  }

  open_dialog(): void {
    this.set({ confirmed: false, dialog_open: true });
  }

  /** "Later", "Done" or Escape: ignored while an install runs. */
  close_dialog(): void {
    if (this.install_in_flight) return;
    this.set({ dialog_open: false, confirmed: false });
  }

  set_confirmed(confirmed: boolean): void {
    this.set({ confirmed });
  }
}
