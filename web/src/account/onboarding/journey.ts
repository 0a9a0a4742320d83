// The guided setup's place, kept per business and per user: once on this device (local
// storage) and once in the business's settings, which travel to the user's other devices.
// Saves are serialised per journey by a Web Lock and refused when another tab moved first.
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import { current_session } from '../session';

export const SETUP_STEPS = ['business', 'records', 'connections', 'team', 'task'] as const;
export type SetupStep = (typeof SETUP_STEPS)[number];

const SKIPPABLE: readonly SetupStep[] = ['records', 'connections', 'team'];

export const setup_step_titles: Readonly<Record<SetupStep, string>> = {
  business: 'Choose your business',
  records: 'Bring your records',
  connections: 'Connect accounts',
  team: 'Invite your team',
  task: 'Complete your first task',
};

export interface OnboardingJourney {
  version: 1;
  step: SetupStep;
  skipped: SetupStep[];
  updatedAt?: string;
}

export const JOURNEY_SETTING = 'onboarding.journey.v1';

export const UNREADABLE_JOURNEY_MESSAGE = 'Your saved setup could not be opened. Contact support before resetting it.';
export const ACCOUNT_CHANGED_MESSAGE = 'Your signed-in account changed. Reopen setup before continuing.';
export const STEP_CHANGED_MESSAGE = 'Setup changed in another tab. Reopen setup to continue from the saved step.';
export const COPY_CHANGED_MESSAGE = 'Setup changed in another tab. Reopen setup before continuing.';

export function default_journey(): OnboardingJourney {
  return { version: 1, step: 'business', skipped: [] };
}

function is_step(value: unknown): value is SetupStep {
  return typeof value === 'string' && (SETUP_STEPS as readonly string[]).includes(value);
}

/** The journey in a stored text; nothing stored gives the default. */
export function parse_onboarding_journey(text: string | null | undefined): OnboardingJourney {
  if (text === null || text === undefined || text === '') return default_journey();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(UNREADABLE_JOURNEY_MESSAGE);
  }
  if (typeof value !== 'object' || value === null) throw new Error(UNREADABLE_JOURNEY_MESSAGE);
  const record = value as Record<string, unknown>;
  if (record.version !== 1 || !is_step(record.step) || !Array.isArray(record.skipped)) {
    throw new Error(UNREADABLE_JOURNEY_MESSAGE);
  }
  const skipped = SKIPPABLE.filter((step) => (record.skipped as unknown[]).includes(step));
  const journey: OnboardingJourney = { version: 1, step: record.step, skipped };
  if (typeof record.updatedAt === 'string' && !Number.isNaN(Date.parse(record.updatedAt))) {
    journey.updatedAt = record.updatedAt;
  }
  return journey;
}

export function journey_storage_key(workspace_id: string, user_id: string): string {
  return `ostrabel.onboarding.${user_id || 'local'}.${workspace_id}.v1`;
}

async function signed_in_user_id(): Promise<string> {
  return (await current_session())?.user.id ?? '';
}

function read_local(key: string): string | null {
  return window.localStorage.getItem(key);
}

/** The newer of the two copies; the device's copy wins a tie. */
export function newer_journey(local: OnboardingJourney, setting: OnboardingJourney): OnboardingJourney {
  return (local.updatedAt ?? '') >= (setting.updatedAt ?? '') ? local : setting;
}

export async function read_onboarding_journey(workspace_id: string, user_id?: string): Promise<OnboardingJourney> {
  const user = user_id ?? (await signed_in_user_id());
  const setting = parse_onboarding_journey(await get_workspace_setting(workspace_id, JOURNEY_SETTING));
  const local = parse_onboarding_journey(read_local(journey_storage_key(workspace_id, user)));
  return newer_journey(local, setting);
}

function with_journey_lock<T>(name: string, run: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  if (!locks) return run();
  return locks.request(name, () => run()) as Promise<T>;
}

/** A stamp strictly after the stored one, so that two saves in one millisecond still order. */
export function next_stamp(now: Date, stored: string | undefined): string {
  const after_stored = stored ? Date.parse(stored) + 1 : Number.NEGATIVE_INFINITY;
  return new Date(Math.max(now.getTime(), after_stored)).toISOString();
}

function journey_text(journey: OnboardingJourney): string {
  return JSON.stringify(journey);
}

function restore_local(key: string, raw: string | null): void {
  try {
    if (raw === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, raw);
  } catch {
    // The setting write's failure is the one to report.
  }
}

/**
 * Saves the next place of the journey when the stored place is still the expected one. A
 * setting write that fails puts the device's copy back, so that a retry starts from the
 * place it expects.
 */
export async function save_onboarding_journey(
  workspace_id: string,
  next: OnboardingJourney,
  expected: OnboardingJourney,
  user_id: string,
  now: () => Date = () => new Date(),
): Promise<OnboardingJourney> {
  if ((await signed_in_user_id()) !== user_id) throw new Error(ACCOUNT_CHANGED_MESSAGE);
  const key = journey_storage_key(workspace_id, user_id);
  return with_journey_lock(key, async () => {
    const raw_before = read_local(key);
    const current = await read_onboarding_journey(workspace_id, user_id);
    if (journey_text(current) !== journey_text(expected)) throw new Error(STEP_CHANGED_MESSAGE);
    if (read_local(key) !== raw_before) throw new Error(COPY_CHANGED_MESSAGE);
    const stamped: OnboardingJourney = {
      version: 1,
      step: next.step,
      skipped: SKIPPABLE.filter((step) => next.skipped.includes(step)),
      updatedAt: next_stamp(now(), current.updatedAt),
    };
    const text = journey_text(stamped);
    window.localStorage.setItem(key, text);
    try {
      await set_workspace_setting(workspace_id, JOURNEY_SETTING, text);
    } catch (error) {
      restore_local(key, raw_before);
      throw error;
    }
    return stamped;
  });
}

/** Moves the signed-in user's journey of a business to `step` (an app being connected outside setup). */
export async function save_journey_at(workspace_id: string, step: SetupStep): Promise<OnboardingJourney> {
  const user = await signed_in_user_id();
  const journey = await read_onboarding_journey(workspace_id, user);
  return save_onboarding_journey(workspace_id, move_journey(journey, step, false), journey, user);
}

/** The journey after moving to `target`: skipping notes the step left, moving plainly clears the target's mark. */
export function move_journey(journey: OnboardingJourney, target: SetupStep, skip: boolean): OnboardingJourney {
  const skipped = skip ? [...journey.skipped, journey.step] : journey.skipped.filter((step) => step !== target);
  return { ...journey, step: target, skipped: SKIPPABLE.filter((step) => skipped.includes(step)) };
}

export function step_after(step: SetupStep): SetupStep | null {
  return SETUP_STEPS[SETUP_STEPS.indexOf(step) + 1] ?? null;
}

export function step_before(step: SetupStep): SetupStep | null {
  return SETUP_STEPS[SETUP_STEPS.indexOf(step) - 1] ?? null;
}
