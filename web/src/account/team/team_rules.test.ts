import { describe, expect, it } from 'vitest';
import { HostedRequestError } from '../hosted';
import type { CompanyRole } from './roles';
import {
  invite_role_choices,
  invite_status,
  may_change_member_role,
  may_remove_member,
  member_count_text,
  member_name,
  member_role_text,
  removal_question,
  removal_status,
  request_failure,
  role_change_status,
  roster_rows,
  signed_in_text,
} from './team_rules';

const member = (role: CompanyRole, userId = `u-${role}`, email = `${role}@example.test`) => ({ userId, email, role });
const ME = 'u-me';

describe('what the roster offers', () => {
  // viewer's role, row's role, the row is the viewer's own, role choice, Remove
  it.each<[CompanyRole, CompanyRole, boolean, boolean, boolean]>([
    ['owner', 'owner', true, false, false],
    ['owner', 'admin', false, true, true],
    ['owner', 'member', false, true, true],
    ['owner', 'viewer', false, true, true],
    ['admin', 'owner', false, false, false],
    ['admin', 'admin', false, false, false],
    ['admin', 'admin', true, false, false],
    ['admin', 'member', false, false, true],
    ['admin', 'viewer', false, false, true],
    ['member', 'viewer', false, false, false],
    ['viewer', 'member', false, false, false],
  ])('%s viewing a %s row (own %s): role choice %s, Remove %s', (viewer, role, own, choice, remove) => {
    const row = member(role, own ? ME : `u-${role}`);
    expect(may_change_member_role(viewer, row)).toBe(choice);
    expect(may_remove_member(viewer, row, ME)).toBe(remove);
  });

  it.each<[CompanyRole, string[]]>([
    ['owner', ['Read only', 'Team member', 'Admin']],
    ['admin', ['Read only', 'Team member']],
  ])('%s invites as %j', (viewer, labels) => {
    expect(invite_role_choices(viewer).map((choice) => choice.label)).toEqual(labels);
  });

  it('hides company profile accounts, but counts them', () => {
    const rows = [
      member('owner'),
      member('member', 'p1', 'profile-1@profiles.ostrabel.invalid'),
      member('admin', 'p2', 'Profile-2@Profiles.Ostrabel.Invalid'),
      member('viewer', 'v', 'someone@profiles.ostrabel.invalid.example'),
    ];
    expect(roster_rows(rows).map((row) => row.userId)).toEqual(['u-owner', 'v']);
    expect(roster_rows(rows, 'shop.invalid')).toHaveLength(4);
  });

  it.each([
    [0, '0 persons'],
    [1, '1 person'],
    [2, '2 persons'],
  ])('%i people read "%s"', (count, text) => {
    expect(member_count_text(count)).toBe(text);
  });

  it('names rows and their roles', () => {
    expect(member_name(member('viewer', 'x', ''))).toBe('Invited employee');
    expect(member_role_text(member('owner', ME), ME)).toBe('You · Owner of this company');
    expect(member_role_text(member('viewer'), ME)).toBe('Read only');
  });
});

describe('the panel’s sentences', () => {
  it.each([
    [false, 'ada@example.test', 'admin', 'Signed in as ada@example.test. Your access in this company: Admin.'],
    [
      true,
      'x@profiles.ostrabel.invalid',
      'member',
      'Signed in as a company profile. Your access in this company: Team member.',
    ],
  ] as const)('signed in (profile %s)', (profile, email, role, text) => {
    expect(signed_in_text(profile, email, role)).toBe(text);
  });

  it.each<[CompanyRole, string]>([
    ['admin', 'ada@example.test is now an administrator.'],
    ['viewer', 'ada@example.test is now a read-only viewer.'],
    ['member', 'ada@example.test is now a team member.'],
  ])('a new role %s', (role, text) => {
    expect(role_change_status('ada@example.test', role)).toBe(text);
  });

  it('invitations and removals', () => {
    expect(invite_status('ada@example.test', true)).toBe('Invitation sent to ada@example.test.');
    expect(invite_status('ada@example.test', false)).toBe('ada@example.test now has company access.');
    expect(removal_question('ada@example.test')).toBe(
      'Remove ada@example.test from this company? Their account will remain active, but this company will no longer be available to them.',
    );
    expect(removal_status('ada@example.test')).toBe('ada@example.test no longer has access to this company.');
  });

  it.each([
    [
      'a refusal with a message',
      new HostedRequestError('Only the company owner can do this.', 403),
      'Only the company owner can do this.',
    ],
    ['a refusal without one', new HostedRequestError('', 500), 'Could not add this employee.'],
    ['no connection', new TypeError('Failed to fetch'), 'Could not add this employee.'],
    [
      'a page sentence',
      new Error('Your signed-in account changed. Reopen this page.'),
      'Your signed-in account changed. Reopen this page.',
    ],
  ])('a failure from %s', (_case, error, text) => {
    expect(request_failure(error, 'Could not add this employee.')).toBe(text);
  });
});
