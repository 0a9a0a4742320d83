// @vitest-environment jsdom
// The home page's start checklist and Start Here guide over a big business (20,000 contacts
// and 5,000 jobs), in jsdom over the SQL service stand-in of the page tests: the time from
// mounting until both show their counts, beside one plain listing of the contacts. Figures
// are printed, never asserted.
import { createElement, Fragment } from 'react';
import { bench, describe } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import { install_fake_desktop_host } from '../src/test/fake_desktop_host';
import { create_local_schema, list_module_records } from '../src/data/store';
import { create_business } from '../src/account/businesses/create_business';
import { GetStartedChecklist } from '../src/account/onboarding/GetStartedChecklist';
import { StartHereGuide } from '../src/account/business_profile/StartHereGuide';
import { read_business_dna } from '../src/account/business_profile/profile_settings';
import { bench_options, once, timed } from './timing';
import { customer, seed_records } from './module_records';

const CONTACTS = 20_000;
const JOBS = 5_000;
const MEASURE = `home start panels: ${CONTACTS.toLocaleString('en-US')} contacts and ${JOBS.toLocaleString('en-US')} jobs until both show counts`;

const setup = once(async () => {
  const host = install_fake_desktop_host();
  await create_local_schema();
  const business = await create_business({
    name: 'Northside Electric',
    industry: 'Plumber',
    team_size: 'Solo',
    goal_id: 'sales',
  });
  seed_records(host.database(), business.id, 'contacts', CONTACTS, customer);
  seed_records(host.database(), business.id, 'jobs', JOBS, (i) => ({ title: `Job ${i}`, status: 'Scheduled' }));
  const profile = await read_business_dna(business.id);
  if (!profile) throw new Error('no profile');
  return { business, profile };
});

describe('home page start panels with a big business', () => {
  bench(
    'checklist and Start Here until counted',
    async () => {
      const { business, profile } = await setup();
      await timed(MEASURE, 'list contacts', () => list_module_records(business.id, 'contacts'));
      await timed(MEASURE, 'panels', async () => {
        const view = render(
          createElement(
            Fragment,
            null,
            createElement(GetStartedChecklist, {
              business,
              owner: true,
              navigate: () => undefined,
              moduleIds: ['contacts', 'jobs'],
            }),
            createElement(StartHereGuide, { business, profile, navigate: () => undefined }),
          ),
        );
        await waitFor(
          () => {
            if (!view.container.textContent?.includes('Keep the next job moving')) throw new Error('no checklist yet');
            if (!view.container.textContent.includes('1 of 3 complete')) throw new Error('no Start Here yet');
          },
          { timeout: 60_000, interval: 1 },
        );
      });
      cleanup();
    },
    bench_options(5, MEASURE),
  );
});
