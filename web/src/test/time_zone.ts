// Runs a test file's dates in one fixed time zone (one with clock changes), put back after.
import { afterAll, beforeAll } from 'vitest';

export const TEST_TIME_ZONE = 'America/New_York';

/** Sets the process time zone for the file's tests; build dates inside tests, not at import. */
export function in_time_zone(zone: string = TEST_TIME_ZONE): void {
  let before: string | undefined;
  beforeAll(() => {
    before = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}

/** A local moment: month 1-12. */
export function local(year: number, month: number, day: number, hour = 0, minute = 0): Date {
  return new Date(year, month - 1, day, hour, minute);
}
