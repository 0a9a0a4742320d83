import { describe, expect, it } from 'vitest';
import { company_access_summary, normalise_role, role_label } from './roles';

describe('roles', () => {
  it.each([
    ['owner', 'owner', 'Owner of this company'],
    [' Admin ', 'admin', 'Admin'],
    ['MEMBER', 'member', 'Team member'],
    ['viewer', 'viewer', 'Read only'],
    ['manager', 'viewer', 'Read only'],
    ['', 'viewer', 'Read only'],
    [null, 'viewer', 'Read only'],
    [3, 'viewer', 'Read only'],
  ])('%j is %s, labelled "%s"', (value, role, label) => {
    expect(normalise_role(value)).toBe(role);
    expect(role_label(value)).toBe(label);
  });

  it.each([
    [[], 'No company access'],
    [['owner'], 'Owner access'],
    [['owner', 'owner'], 'Owner access'],
    [['owner', 'viewer'], 'Access varies by business'],
    [['member', 'owner'], 'Access varies by business'],
    [['admin', 'member'], 'Administrator access'],
    [['member', 'viewer'], 'Team member access'],
    [['viewer'], 'Read-only access'],
    [['stranger'], 'Read-only access'],
  ])('the access of %j reads "%s"', (roles, summary) => {
    expect(company_access_summary(roles)).toBe(summary);
  });
});
