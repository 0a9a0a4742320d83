import { describe, expect, it } from 'vitest';
import { computer_status, is_pin, profile_role_choices, profile_status, sign_in_button_text } from './profile_rules';
import type { CompanyProfile } from './pin_api';

const profile = (patch: Partial<CompanyProfile> = {}): CompanyProfile => ({
  id: 'p',
  name: 'Ada',
  role: 'member',
  disabled: false,
  mustChangePin: false,
  ...patch,
});

describe('profiles', () => {
  it.each([
    [[], ['Owner of this company', 'Admin', 'Team member']],
    [[profile({ role: 'owner' })], ['Admin', 'Team member']],
    [[profile({ role: 'owner', disabled: true })], ['Owner of this company', 'Admin', 'Team member']],
  ])('with %j the roles to assign are %j', (profiles, labels) => {
    expect(profile_role_choices(profiles).map((choice) => choice.label)).toEqual(labels);
  });

  it.each([
    [profile(), 'Team member'],
    [profile({ role: 'admin', mustChangePin: true }), 'Admin · Temporary PIN awaiting first sign-in'],
    [profile({ disabled: true, mustChangePin: true }), 'Team member · Disabled'],
  ])('%j reads "%s"', (value, text) => {
    expect(profile_status(value)).toBe(text);
  });

  it('computers read their state', () => {
    const live = { id: 'c', name: 'Front desk', revoked: false, expiresAt: '2027-03-14T12:00:00.000Z' };
    expect(computer_status(live, 'en-US')).toBe('Authorized until 3/14/2027');
    expect(computer_status({ ...live, revoked: true })).toBe('Access revoked');
  });

  it.each([
    ['123456', true],
    ['123456789012', true],
    ['12345', false],
    ['1234567890123', false],
    ['12345a', false],
    [' 123456', false],
  ])('"%s" is a PIN: %s', (text, pin) => {
    expect(is_pin(text)).toBe(pin);
  });

  it.each([
    [true, true, 'Checking…'],
    [false, true, 'Save my PIN and sign in'],
    [false, false, 'Sign in'],
  ])('busy %s, change required %s: "%s"', (busy, change, text) => {
    expect(sign_in_button_text(busy, change)).toBe(text);
  });
});
