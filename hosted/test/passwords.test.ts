// Password hashes: the production cost, the same work for an address without an account, and
// older hashes made again at today's cost.
import bcrypt from 'bcrypt';
import { describe, expect, it } from 'vitest';
import { DEFAULT_PASSWORD_COST, Passwords, usable_hash } from '../src/auth/passwords.js';

const rounds = (hash: string) => bcrypt.getRounds(hash);

describe('password hashes', () => {
  it('are made at cost 12 unless told otherwise', () => {
    expect(DEFAULT_PASSWORD_COST).toBe(12);
    expect(new Passwords().cost).toBe(12);
  });

  it.each([3, 17, 4.5])('refuses cost %s', (cost) => {
    expect(() => new Passwords(cost)).toThrow('The password cost must be a whole number from 4 to 16.');
  });

  it('check a password against its hash', async () => {
    const passwords = new Passwords(4);
    const hash = await passwords.hash('correct horse 42');
    expect(rounds(hash)).toBe(4);
    expect(await passwords.matches('correct horse 42', hash)).toBe(true);
    expect(await passwords.matches('correct horse 43', hash)).toBe(false);
  });

  it('compare against a hash of the same cost when there is no usable one', async () => {
    const passwords = new Passwords(5);
    for (const stored of [null, undefined, '', 'not a hash']) {
      expect(usable_hash(stored)).toBe(false);
      expect(await passwords.matches('anything at all', stored)).toBe(false);
    }
    expect(rounds(await passwords.stand_in_hash())).toBe(5);
  });

  it('tell a hash made at a lower cost, to be made again', async () => {
    const passwords = new Passwords(5);
    expect(passwords.outdated(await bcrypt.hash('x', 4))).toBe(true);
    expect(passwords.outdated(await bcrypt.hash('x', 5))).toBe(false);
    expect(passwords.outdated('')).toBe(false);
  });
});
