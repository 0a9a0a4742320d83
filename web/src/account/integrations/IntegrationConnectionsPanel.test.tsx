import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Workspace } from '../../data/types';
import * as api from './integration_api';
import { IntegrationConnectionsPanel } from './IntegrationConnectionsPanel';

vi.mock('./integration_api', () => ({
  list_integrations: vi.fn(),
  start_integration_oauth: vi.fn(),
  sync_integration: vi.fn(),
  disconnect_integration: vi.fn(),
}));

const list = vi.mocked(api.list_integrations);
const start = vi.mocked(api.start_integration_oauth);
const sync = vi.mocked(api.sync_integration);
const shop: Workspace = { id: 'ws_shop', name: 'Corner Store', industry: 'Retail Store', created_at: '' };
const LATER = { timeout: 10_000 };

const stripe = (extra: Record<string, unknown> = {}) => ({ provider: 'stripe', configured: true, ...extra });
const calendar = (extra: Record<string, unknown> = {}) => ({ provider: 'google_calendar', configured: true, ...extra });

beforeEach(() => {
  vi.stubEnv('VITE_INTEGRATION_AUTHORIZATION_HOSTS', 'connect.stripe.test');
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.clearAllMocks();
});

/** Lets the mocked answers settle under fake timers. */
const settle = () => act(async () => undefined);

describe('the connections panel', () => {
  it('shows a team member every card with disabled buttons', async () => {
    list.mockResolvedValue({
      currentRole: 'member',
      connections: [stripe({ status: 'connected', lastSyncedAt: '2026-12-15T05:00:00Z' }), calendar()],
    });
    render(<IntegrationConnectionsPanel business={shop} />);
    await screen.findByText('Your access for Corner Store: Team member.', {}, LATER);
    expect(screen.getAllByText('Owner/admin access required')).toHaveLength(2);
    for (const name of ['Sync now', 'Disconnect / change account', 'Connect Google Calendar']) {
      expect(screen.getByRole<HTMLButtonElement>('button', { name }).disabled).toBe(true);
    }
    expect(screen.queryByText('Stripe payments')).not.toBeNull();
  });

  it('offers only configured or connected providers, with the server-confirmed state', async () => {
    list.mockResolvedValue({
      currentRole: 'owner',
      connections: [
        stripe({ status: 'connected' }),
        calendar({ configured: false }),
        { provider: 'quickbooks', configured: false, status: 'connected' },
      ],
    });
    render(<IntegrationConnectionsPanel business={shop} />);
    await screen.findByText('Your access for Corner Store: Owner.', {}, LATER);
    expect(screen.getAllByText('Connected · first sync pending')).toHaveLength(2);
    expect(screen.queryByText('Google Calendar')).toBeNull();
    expect(screen.getByText('QuickBooks Online')).toBeTruthy();
  });

  it('checks again exactly once, 4 seconds after each answer with a running sync', async () => {
    vi.useFakeTimers();
    list
      .mockResolvedValueOnce({
        currentRole: 'owner',
        connections: [stripe({ status: 'connected', syncState: 'running' })],
      })
      .mockResolvedValueOnce({
        currentRole: 'owner',
        connections: [stripe({ status: 'connected', syncState: 'running' })],
      })
      .mockResolvedValue({
        currentRole: 'owner',
        connections: [stripe({ status: 'connected', lastSyncedAt: '2026-12-15T05:00:00Z' })],
      });
    render(<IntegrationConnectionsPanel business={shop} />);
    await settle();
    expect(list).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Waiting to sync · checking records')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(3999));
    expect(list).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    await settle();
    expect(list).toHaveBeenCalledTimes(2);
    await act(async () => vi.advanceTimersByTime(4000));
    await settle();
    expect(list).toHaveBeenCalledTimes(3);
    expect(screen.getByText('Synced')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(20_000));
    expect(list).toHaveBeenCalledTimes(3);
  });

  it('reloads the cards after a sync the server refused, and says so', async () => {
    list
      .mockResolvedValueOnce({ currentRole: 'admin', connections: [stripe({ status: 'connected' })] })
      .mockResolvedValue({
        currentRole: 'admin',
        connections: [stripe({ status: 'connected', syncState: 'retry_wait' })],
      });
    sync.mockRejectedValue(new Error('Provider timed out.'));
    render(<IntegrationConnectionsPanel business={shop} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Sync now' }, LATER));
    await screen.findByText(
      'Sync could not be confirmed. The status below shows the latest server evidence. Retry waiting snapshots; reconnect only when access has expired.',
      {},
      LATER,
    );
    expect(await screen.findByText('Waiting to sync · retry available', {}, LATER)).toBeTruthy();
    expect(list).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the provider sign-in page', 'https://connect.stripe.test/authorize?state=s1', true],
    ['an address on another host', 'https://evil.test/authorize?state=s1', false],
    ['plain http', 'http://connect.stripe.test/authorize?state=s1', false],
  ])('after the before-connect step, leaves the page only for %s', async (_case, url, followed) => {
    list.mockResolvedValue({ currentRole: 'owner', connections: [stripe()] });
    start.mockResolvedValue({ authorizationUrl: url });
    const steps: string[] = [];
    const navigate = vi.fn((to: string) => steps.push(`navigate ${to}`));
    render(
      <IntegrationConnectionsPanel
        business={shop}
        navigate={navigate}
        beforeConnect={async () => {
          steps.push('saved journey');
        }}
      />,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Connect Stripe' }, LATER));
    if (followed) {
      await vi.waitFor(() => expect(steps).toEqual(['saved journey', `navigate ${url}`]));
    } else {
      await screen.findByText(
        'This connection answered with a sign-in address Ostrabel does not trust, so it was not opened. Contact Ostrabel support.',
        {},
        LATER,
      );
      expect(navigate).not.toHaveBeenCalled();
    }
  });
});
