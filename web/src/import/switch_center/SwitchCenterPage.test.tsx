import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Workspace } from '../../data/types';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';
import {
  SIGN_IN_MESSAGE,
  SIGN_IN_ON_WEBSITE_MESSAGE,
  SwitchCenterPage,
  type SwitchCenterHosted,
  type SwitchCenterOverview,
} from './SwitchCenterPage';

const shop: Workspace = { id: 'ws_shop', name: 'Corner Store', industry: 'Retail Store', created_at: '' };
const advisers: Workspace = { id: 'ws_advisers', name: 'Northside Advisers', industry: 'Consulting', created_at: '' };
const records = (count: number) =>
  Array.from({ length: count }, (_, i) => ({ id: `r${i}`, data_json: JSON.stringify({ name: `N${i}` }) }));

let host: FakeDesktopHost | null = null;
const LATER = { timeout: 30_000 };

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  vi.unstubAllEnvs();
});

function cloud_on() {
  vi.stubEnv('VITE_HOSTED_BACKEND_URL', 'https://backend.example.test');
  vi.stubEnv('VITE_HOSTED_BACKEND_PUBLISHABLE_KEY', 'key');
}

function hosted(overview: () => Promise<SwitchCenterOverview>, user: string | null = 'user-1'): SwitchCenterHosted {
  return {
    userId: () => user,
    overview,
    customers: async () => records(2),
    review: async () => [],
    importBatch: async (_w, _k, _b, rows) => rows.map((row) => ({ id: row.id })),
    recovery: async () => null,
    authoriseRecovery: async () => undefined,
  };
}

describe('the Switch Center', { timeout: 60_000 }, () => {
  it('points the desktop program to the website, even with a backend configured', async () => {
    cloud_on();
    host = install_fake_desktop_host();
    render(
      <SwitchCenterPage
        workspace={shop}
        onNavigate={() => undefined}
        owner
        hosted={hosted(async () => ({ customerCount: 0, catalogue: [], canManage: true }))}
      />,
    );
    expect(screen.getByRole('heading', { level: 1, name: 'Switch Center' })).toBeInTheDocument();
    expect(screen.getByText(SIGN_IN_ON_WEBSITE_MESSAGE)).toBeInTheDocument();
    expect(screen.queryByText('Loading your saved records…')).toBeNull();
  });

  it('points a build without a backend to the website', () => {
    render(<SwitchCenterPage workspace={shop} onNavigate={() => undefined} owner />);
    expect(screen.getByText(SIGN_IN_ON_WEBSITE_MESSAGE)).toBeInTheDocument();
  });

  it('asks for a sign-in when no one is signed in', () => {
    cloud_on();
    render(
      <SwitchCenterPage
        workspace={shop}
        onNavigate={() => undefined}
        owner
        hosted={hosted(async () => ({ customerCount: 0, catalogue: [], canManage: true }), null)}
      />,
    );
    expect(screen.getByText(SIGN_IN_MESSAGE)).toBeInTheDocument();
  });

  it("shows the saved records, retries a failed load, and opens the wizard under the user's key", async () => {
    cloud_on();
    let fail = true;
    const overview = async () => {
      if (fail) {
        fail = false;
        throw new Error('');
      }
      return { customerCount: 1000, catalogue: records(3), canManage: true };
    };
    render(<SwitchCenterPage workspace={shop} onNavigate={() => undefined} owner hosted={hosted(overview)} />);
    expect(await screen.findByText('Could not load your records. Please retry.', undefined, LATER)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Retry loading' }));
    expect(await screen.findByText('1000+ customer records currently saved', undefined, LATER)).toBeInTheDocument();
    expect(screen.getByText('3 products currently saved')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Open sales & checkout' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Import or resume products' }));
    expect(await screen.findByRole('heading', { name: 'Import products' }, LATER)).toBeInTheDocument();
    expect(await screen.findByText('Where are your records now?', undefined, LATER)).toBeInTheDocument();
  });

  it('keeps the products card in place while the figures refresh after the wizard closes', async () => {
    cloud_on();
    const answers: Array<(overview: SwitchCenterOverview) => void> = [];
    const overview = () => new Promise<SwitchCenterOverview>((resolve) => answers.push(resolve));
    render(<SwitchCenterPage workspace={shop} onNavigate={() => undefined} owner hosted={hosted(overview)} />);
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0]({ customerCount: 0, catalogue: records(3), canManage: true });
    expect(await screen.findByText('3 products currently saved', undefined, LATER)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Import or resume products' }));
    const dialog = await screen.findByRole('dialog', undefined, LATER);
    await userEvent.click(within(dialog).getByText('Close', { selector: '.form-actions button' }));
    // The refresh is asked for; until it answers, the old figures and the button stay.
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    expect(screen.queryByText('Loading your saved records…')).toBeNull();
    expect(screen.getByText('3 products currently saved')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Import or resume products' })).toBeEnabled();
    answers[1]({ customerCount: 0, catalogue: records(5), canManage: true });
    expect(await screen.findByText('5 products currently saved', undefined, LATER)).toBeInTheDocument();
  });

  it('disables imports for a role that may not manage, and offers no products card without inventory', async () => {
    cloud_on();
    render(
      <SwitchCenterPage
        workspace={advisers}
        onNavigate={() => undefined}
        owner={false}
        hosted={hosted(async () => ({ customerCount: 2, catalogue: [], canManage: false }))}
      />,
    );
    expect(
      await screen.findByText(/Imports are disabled for your current role in Northside Advisers\./, undefined, LATER),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Import or resume customers' })).toBeDisabled();
    expect(screen.queryByText('PRODUCTS & OPENING STOCK')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Invite your team' })).toBeNull();
  });

  it('reads the customers an import is checked against when that import opens, and says why it cannot', async () => {
    cloud_on();
    const reads: string[] = [];
    let fail = true;
    const page_hosted: SwitchCenterHosted = {
      ...hosted(async () => ({ customerCount: 2, catalogue: [], canManage: true })),
      customers: async (_workspace, user) => {
        reads.push(user);
        if (fail) {
          fail = false;
          throw new Error('Could not check all existing records. Refresh and retry before importing.');
        }
        return records(2);
      },
    };
    render(<SwitchCenterPage workspace={shop} onNavigate={() => undefined} owner hosted={page_hosted} />);
    expect(await screen.findByText('2 customer records currently saved', undefined, LATER)).toBeInTheDocument();
    expect(reads).toEqual([]);
    await userEvent.click(screen.getByRole('button', { name: 'Import or resume customers' }));
    expect(
      await screen.findByText(
        'Could not check all existing records. Refresh and retry before importing.',
        undefined,
        LATER,
      ),
    ).toHaveAttribute('role', 'alert');
    expect(screen.queryByRole('heading', { name: 'Import customers' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Import or resume customers' }));
    expect(await screen.findByRole('heading', { name: 'Import customers' }, LATER)).toBeInTheDocument();
    expect(reads).toEqual(['user-1', 'user-1']);
  });
});
