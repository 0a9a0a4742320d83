// The accounts and business a person gets when trying web mode on this machine.
import type { Seed } from './control/handler.js';

export const DEMO_PASSWORD = 'ostrabel-demo-1';

export const DEMO_SEED: Seed = {
  users: [
    { email: 'owner@ostrabel.test', password: DEMO_PASSWORD },
    { email: 'member@ostrabel.test', password: DEMO_PASSWORD },
    { email: 'viewer@ostrabel.test', password: DEMO_PASSWORD },
  ],
  businesses: [
    {
      id: 'ws_demo_lindenvale_services',
      name: 'Lindenvale Services',
      industry: 'home-services',
      owner: 'owner@ostrabel.test',
      members: [
        { email: 'member@ostrabel.test', role: 'member' },
        { email: 'viewer@ostrabel.test', role: 'viewer' },
      ],
    },
  ],
};
