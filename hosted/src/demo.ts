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
      records: [
        {
          id: 'rec_demo_contact_morgan',
          module_id: 'contacts',
          data: {
            name: 'Morgan Avery',
            company: 'Avery Dental',
            email: 'morgan@avery-dental.example',
            phone: '(555) 014-2288',
            type: 'Customer',
            status: 'Active',
            owner: 'Owner',
          },
        },
        {
          id: 'rec_demo_contact_priya',
          module_id: 'contacts',
          data: { name: 'Priya Nair', email: 'priya.nair@example.test', type: 'Customer', status: 'Active' },
        },
        {
          id: 'rec_demo_lead_avery',
          module_id: 'leads',
          data: {
            lead: 'Morgan Avery · HVAC tune-up',
            contact_name: 'Morgan Avery',
            company: 'Avery Dental',
            source: 'Website',
            stage: 'Qualified',
            value: '349.00',
            contact_id: 'rec_demo_contact_morgan',
          },
        },
        {
          id: 'rec_demo_task_filters',
          module_id: 'tasks',
          data: { task: 'Order replacement filters', related_to: 'Morgan Avery', status: 'Open', priority: 'Medium' },
        },
      ],
    },
  ],
};
