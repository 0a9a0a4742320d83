// Password hashes: bcrypt at the configured cost, computed off the event loop (on the thread pool
// of the bcrypt addon), never inside a database transaction. A check against an account that does
// not exist, or has no usable password, compares against a hash of the same cost all the same, so
// that the answer takes as long whether or not the address has an account.
import { randomBytes } from 'node:crypto';
import bcrypt from 'bcrypt';

/** The cost of new hashes in production. */
export const DEFAULT_PASSWORD_COST = 12;
export const MIN_PASSWORD_COST = 4;
export const MAX_PASSWORD_COST = 16;

const BCRYPT_HASH = /^\$2[aby]\$(\d{2})\$[./A-Za-z0-9]{53}$/;

/** Whether a stored hash is one a password can match (an empty hash is none). */
export function usable_hash(stored: string | null | undefined): stored is string {
  return typeof stored === 'string' && BCRYPT_HASH.test(stored);
}

export class Passwords {
  private stand_in: Promise<string> | null = null;

  constructor(readonly cost = DEFAULT_PASSWORD_COST) {
    if (!Number.isInteger(cost) || cost < MIN_PASSWORD_COST || cost > MAX_PASSWORD_COST) {
      throw new Error(`The password cost must be a whole number from ${MIN_PASSWORD_COST} to ${MAX_PASSWORD_COST}.`);
    }
  }

  hash(password: string): Promise<string> {
    return bcrypt.hash(password, this.cost);
  }

  /** A hash of a random password at this cost, compared against when there is no real one. */
  stand_in_hash(): Promise<string> {
    this.stand_in ??= bcrypt.hash(randomBytes(18).toString('base64'), this.cost);
    return this.stand_in;
  }

  /** Whether the password matches the stored hash; the same work whether or not there is one. */
  async matches(password: string, stored: string | null | undefined): Promise<boolean> {
    if (usable_hash(stored)) return bcrypt.compare(password, stored);
    await bcrypt.compare(password, await this.stand_in_hash());
    return false;
  }

  /** Whether a matching hash was made at a lower cost than today's and is to be made again. */
  outdated(stored: string): boolean {
    return usable_hash(stored) && Number(BCRYPT_HASH.exec(stored)![1]) < this.cost;
  }
}
