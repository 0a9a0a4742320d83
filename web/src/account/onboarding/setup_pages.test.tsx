// The guided setup page, the start checklist and the business page's start choices over a
// stored business in the desktop runtime (no hosted service, nobody signed in).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record, get_workspace_setting, set_read_only_businesses } from '../../data/store';
import type { Workspace } from '../../data/types';
import { desktop_store } from '../../test/desktop_business';
import type { FakeDesktopHost } from '../../test/fake_desktop_host';
import { install_web_locks } from '../../test/web_locks';
import { BusinessesPage } from '../businesses/BusinessesPage';
import { create_business } from '../businesses/create_business';
import { CONNECTIONS_NOT_CONFIGURED } from '../integrations/integration_api';
import { GetStartedChecklist } from './GetStartedChecklist';
import { SetupJourneyPage } from './SetupJourneyPage';

let host: FakeDesktopHost;
let remove_locks: () => void;
let business: Workspace;
const MODULES = ['contacts', 'leads', 'jobs', 'invoices', 'calendar'];

beforeEach(async () => {
  localStorage.clear();
  remove_locks = install_web_locks();
  host = await desktop_store();
  business = await create_business({
    name: 'Northside Electric',
    industry: 'Plumber',
    team_size: 'Solo',
    goal_id: 'visibility',
  });
});

afterEach(() => {
  cleanup();
  host.uninstall();
  remove_locks();
  localStorage.clear();
});

function setup_page(navigate = vi.fn()) {
  return render(
    <SetupJourneyPage
      business={business}
      moduleIds={MODULES}
      owner
      navigate={navigate}
      recordsTool={<p>Switch Center here</p>}
    />,
  );
}

describe('SetupJourneyPage', () => {
  it('walks the steps, keeps skipped ones and reopens at the saved step', async () => {
    const user = userEvent.setup();
    const navigate = vi.fn();
    setup_page(navigate);
    expect(await screen.findByRole('heading', { name: 'Your business is ready' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Save & continue' }));
    expect(await screen.findByText('Switch Center here')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Skip for now' }));
    await user.click(await screen.findByRole('button', { name: 'Connect another app' }));
    expect(await screen.findByText(CONNECTIONS_NOT_CONFIGURED)).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(
      await screen.findByText('Sign in on the Ostrabel website to invite employees to this location.'),
    ).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await screen.findByRole('button', { name: 'Connect another app' });
    expect(screen.getAllByText('Skipped for now')).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Finish later' }));
    expect(navigate).toHaveBeenCalledWith('dashboard');

    const stored = JSON.parse((await get_workspace_setting(business.id, 'onboarding.journey.v1')) ?? '{}');
    expect(stored).toMatchObject({ step: 'connections', skipped: ['records'] });
    cleanup();
    setup_page();
    expect(await screen.findByRole('button', { name: 'Connect another app' })).toBeTruthy();
  });

  it('checks the first task in the local store and finishes setup without signing in', async () => {
    const user = userEvent.setup();
    const navigate = vi.fn();
    setup_page(navigate);
    await user.click(await screen.findByRole('button', { name: /Connect accounts/ }));
    await user.click(await screen.findByRole('button', { name: 'Use Ostrabel only' }));
    expect(await screen.findByRole('heading', { name: 'Save your first appointment or job' })).toBeTruthy();
    expect(
      screen.getByText(
        'Open the matching tool, add the customer and work details, and save. Then return here to confirm it.',
      ),
    ).toBeTruthy();
    expect(screen.queryByText('Sign in to confirm that your first task is saved to your shared business.')).toBeNull();
    expect(screen.getByText('Required to activate')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Create a customer job' }));
    expect(navigate).toHaveBeenCalledWith('jobs');

    await create_module_record(business.id, 'jobs', { number: 'J-1', customer: 'Ada Park' });
    const check = await screen.findByRole<HTMLButtonElement>('button', { name: 'Check my saved task' });
    expect(check.disabled).toBe(false);
    await user.click(check);
    expect(await screen.findByRole('heading', { name: 'Your first useful task is saved' })).toBeTruthy();
    expect(screen.getByText('Confirmed: Customer job')).toBeTruthy();
    expect(screen.getByText('Saved task confirmed')).toBeTruthy();
    expect(screen.queryByText('Required to activate')).toBeNull();
  });
});

describe('GetStartedChecklist', () => {
  it('ticks customers and jobs from saved records', async () => {
    render(<GetStartedChecklist business={business} moduleIds={MODULES} owner navigate={vi.fn()} />);
    expect(await screen.findByRole('heading', { name: 'Get ready for your first job' })).toBeTruthy();
    await create_module_record(business.id, 'contacts', { name: 'Ada Park' });
    await create_module_record(business.id, 'jobs', { title: 'Rewire kitchen' });
    expect(await screen.findByRole('heading', { name: 'Keep the next job moving' })).toBeTruthy();
    expect(screen.getAllByText('Records added · Open and review')).toHaveLength(2);
    expect(screen.getByRole('button', { name: 'Import invoices from CSV' })).toBeTruthy();
  });
});

describe('BusinessesPage start choices', () => {
  it('opens the business, the Switch Center and saves the website as the URL parser writes it', async () => {
    const user = userEvent.setup();
    const open = vi.fn();
    const navigate = vi.fn();
    render(
      <BusinessesPage
        workspaces={[business]}
        active={business}
        onAdd={vi.fn()}
        onOpen={open}
        onNavigate={navigate}
        onDelete={vi.fn()}
      />,
    );
    await user.click(screen.getByRole('button', { name: 'Use Ostrabel only' }));
    expect(open).toHaveBeenCalledWith(business);
    await user.click(screen.getByRole('button', { name: 'Import my existing data' }));
    expect(navigate).toHaveBeenCalledWith('switch-center');
    await user.click(screen.getByText('Business website and advanced lead-form setup (optional)'));
    await user.type(screen.getByLabelText('Business website'), 'localhost');
    await user.click(screen.getByRole('button', { name: 'Save website' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Enter a valid website, such as yourbusiness.com.');
    await user.clear(screen.getByLabelText('Business website'));
    await user.type(screen.getByLabelText('Business website'), 'yourbusiness.com');
    await user.click(screen.getByRole('button', { name: 'Save website' }));
    expect(await screen.findByText('Business website saved.')).toBeTruthy();
    expect(await get_workspace_setting(business.id, 'business.website_url')).toBe('https://yourbusiness.com/');
  });

  it('offers no deletion of a business the account may only read', () => {
    const own: Workspace = { ...business, id: 'ws_own', name: 'Own shop' };
    set_read_only_businesses([business.id]);
    try {
      render(
        <BusinessesPage
          workspaces={[business, own]}
          active={business}
          onAdd={vi.fn()}
          onOpen={vi.fn()}
          onNavigate={vi.fn()}
          onDelete={vi.fn()}
        />,
      );
      const cards = screen.getAllByRole('article').filter((card) => card.classList.contains('business-location'));
      expect(cards.map((card) => card.querySelector('h3')?.textContent)).toEqual([business.name, 'Own shop']);
      expect(cards.map((card) => within(card).queryByRole('button', { name: 'Delete' }) !== null)).toEqual([
        false,
        true,
      ]);
    } finally {
      set_read_only_businesses([]);
    }
  });
});
