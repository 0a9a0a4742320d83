import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  is_employee_only_account,
  parse_company_access,
  parse_workspace_members,
  read_company_access,
  read_workspace_members,
  roles_of,
} from './company_access';
import { fake_backend, signed_in_session } from './test_support/fake_backend';

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

const SHOP = { workspace_id: 'ws_shop', name: 'Shop', role: 'member' };
const REFUSED = 'Company access could not be verified. Please retry.';

describe('company access', () => {
  it('takes a well-formed answer', () => {
    expect(parse_company_access({ owns_business: false, memberships: [SHOP] })).toEqual({
      owns_business: false,
      memberships: [SHOP],
    });
  });

  it.each([
    ['two memberships of the same business', { owns_business: false, memberships: [SHOP, { ...SHOP, role: 'admin' }] }],
    ['the owner role in a membership', { owns_business: true, memberships: [{ ...SHOP, role: 'owner' }] }],
    ['an empty business id', { owns_business: false, memberships: [{ ...SHOP, workspace_id: '' }] }],
    ['a name that is not text', { owns_business: false, memberships: [{ ...SHOP, name: 4 }] }],
    ['owns_business that is not a boolean', { owns_business: 'true', memberships: [] }],
    ['no memberships list', { owns_business: false }],
    ['a list', []],
    ['nothing', null],
  ])('refuses %s', (_case, answer) => {
    expect(() => parse_company_access(answer)).toThrow(REFUSED);
  });

  it.each([
    [false, [SHOP], true],
    [true, [SHOP], false],
    [false, [], false],
  ])('owns %s with %j memberships: employee only %s', (owns, memberships, employee) => {
    expect(is_employee_only_account(parse_company_access({ owns_business: owns, memberships }))).toBe(employee);
  });

  it('is read with POST and an empty object', async () => {
    const sent = fake_backend(() => ({ status: 200, body: { owns_business: true, memberships: [] } }));
    expect(await read_company_access(signed_in_session())).toEqual({ owns_business: true, memberships: [] });
    expect(sent.map((r) => [r.method, r.path, r.body])).toEqual([['POST', '/rest/v1/rpc/my_company_access', {}]]);
  });
});

describe('workspace members', () => {
  it('keeps rows with both ids as texts; a role left out is Read only', () => {
    expect(
      parse_workspace_members([
        { workspace_id: 'a', user_id: 'u1', role: 'Owner' },
        { workspace_id: 'a', user_id: 'u2' },
        { workspace_id: 'a', user_id: 7, role: 'admin' },
        null,
      ]),
    ).toEqual([
      { workspace_id: 'a', user_id: 'u1', role: 'owner' },
      { workspace_id: 'a', user_id: 'u2', role: 'viewer' },
    ]);
  });

  it('are read page after page by both keys, and the roles of one user picked out', async () => {
    const first = Array.from({ length: 500 }, (_, n) => ({
      workspace_id: 'a',
      user_id: `u${String(n).padStart(3, '0')}`,
      role: 'member',
    }));
    first[0] = { workspace_id: 'a', user_id: 'u000', role: 'owner' };
    const pages = [first, [{ workspace_id: 'b "q"', user_id: 'u000', role: 'viewer' }], []];
    const sent = fake_backend(() => ({ status: 200, body: pages.shift() }));
    const members = await read_workspace_members(signed_in_session());
    expect(members).toHaveLength(501);
    expect(roles_of(members, 'u000')).toEqual(['owner', 'viewer']);
    expect(sent.map((r) => r.query.get('or'))).toEqual([
      null,
      '(workspace_id.gt."a",and(workspace_id.eq."a",user_id.gt."u499"))',
      '(workspace_id.gt."b \\"q\\"",and(workspace_id.eq."b \\"q\\"",user_id.gt."u000"))',
    ]);
    expect(sent[0].query.get('order')).toBe('workspace_id.asc,user_id.asc');
    expect(sent[0].query.get('limit')).toBe('500');
  });
});
