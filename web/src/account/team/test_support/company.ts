// A small company as the hosted functions would answer for it: its members, profiles and
// computers, and the answer each action gets (a test may replace any of them).
import { action_of, type SentRequest } from './fake_backend';

export interface CompanyState {
  role: string;
  members: { userId: string; email: string; role: string }[];
  profiles: { id: string; name: string; role: string; disabled: boolean; mustChangePin: boolean }[];
  devices: { id: string; name: string; revoked: boolean; expiresAt: string }[];
  canManageProfiles: boolean;
}

export const company_state = (patch: Partial<CompanyState> = {}): CompanyState => ({
  role: 'owner',
  members: [
    { userId: 'user-owner', email: 'owner@example.test', role: 'owner' },
    { userId: 'user-admin', email: 'admin@example.test', role: 'admin' },
    { userId: 'user-admin2', email: 'admin2@example.test', role: 'admin' },
    { userId: 'user-member', email: 'member@example.test', role: 'member' },
    { userId: 'user-viewer', email: 'viewer@example.test', role: 'viewer' },
    { userId: 'profile-ada', email: 'profile-ada@profiles.ostrabel.invalid', role: 'member' },
  ],
  profiles: [
    { id: 'profile-ada', name: 'Ada', role: 'member', disabled: false, mustChangePin: false },
    { id: 'profile-olga', name: 'Olga', role: 'owner', disabled: false, mustChangePin: true },
    { id: 'profile-cy', name: 'Cy', role: 'admin', disabled: true, mustChangePin: false },
  ],
  devices: [
    { id: 'computer-1', name: 'Front desk', revoked: false, expiresAt: '2027-03-14T12:00:00.000Z' },
    { id: 'computer-2', name: 'Van', revoked: true, expiresAt: '2027-01-01T12:00:00.000Z' },
  ],
  canManageProfiles: true,
  ...patch,
});

type Reply = { status: number; body?: unknown };

/** Answers the team and company-profile requests from the state; `replies` overrides by action or path. */
export function company_handler(state: CompanyState, replies: Record<string, (request: SentRequest) => Reply> = {}) {
  return (request: SentRequest): Reply => {
    const action = action_of(request);
    const route = action || `${request.method} ${request.path.replace('/functions/v1/team-api', '')}`;
    if (replies[route]) return replies[route](request);
    switch (route) {
      case 'manage':
        return {
          status: 200,
          body: { canManageProfiles: state.canManageProfiles, profiles: state.profiles, devices: state.devices },
        };
      case 'current':
        return { status: 200, body: { profile: null } };
      case 'GET /v1/team/access':
        return { status: 200, body: { currentRole: state.role } };
      case 'GET /v1/team/members':
        return { status: 200, body: { currentRole: state.role, members: state.members } };
      case 'POST /v1/team/members':
        return { status: 200, body: { invitationSent: true, member: { ...(request.body ?? {}), userId: 'user-new' } } };
      default:
        return { status: 200, body: {} };
    }
  };
}
