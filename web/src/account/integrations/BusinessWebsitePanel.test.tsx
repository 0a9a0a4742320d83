import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Workspace } from '../../data/types';
import * as api from './integration_api';
import { BusinessWebsitePanel } from './BusinessWebsitePanel';

vi.mock('./integration_api', () => ({
  list_integrations: vi.fn(),
  create_website_form_key: vi.fn(),
  delete_website_form_key: vi.fn(),
}));
vi.mock('./business_website', async (original) => ({
  ...(await original<typeof import('./business_website')>()),
  read_business_website: vi.fn(async () => 'https://cornerstore.example/'),
}));

const shop: Workspace = { id: 'ws_shop', name: 'Corner Store', industry: 'Retail Store', created_at: '' };
const LATER = { timeout: 10_000 };

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe('the website panel', () => {
  it('issues a lead-form key and shows its script once, for an owner', async () => {
    vi.mocked(api.list_integrations).mockResolvedValue({ currentRole: 'owner', connections: [] });
    vi.mocked(api.create_website_form_key).mockResolvedValue({
      endpoint: 'https://api.ostrabel.test/functions/v1/lead-form',
      formKey: 'lf_secret',
    });
    render(<BusinessWebsitePanel business={shop} />);
    expect(await screen.findByText('No lead-form key connected.', {}, LATER)).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'Create lead-form key' }, LATER));
    await screen.findByText('Save the integration code before leaving this page.', {}, LATER);
    const box = screen.getByLabelText<HTMLTextAreaElement>('Website integration snippet');
    expect(box.readOnly).toBe(true);
    expect(box.value).toContain('"lf_secret"');
    expect(box.value).toContain('"ws_shop"');
    expect(
      screen.getByText('Lead-form key active. Confirm delivery by submitting a test from your website.'),
    ).toBeTruthy();

    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.mocked(api.delete_website_form_key).mockResolvedValue({});
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect lead form' }));
    await screen.findByText('Lead form disconnected.', {}, LATER);
    expect(screen.queryByLabelText('Website integration snippet')).toBeNull();
    expect(window.confirm).toHaveBeenCalledWith(
      'Disconnect the website form? New form submissions will stop entering this business.',
    );
  });

  it('offers a team member no key actions', async () => {
    vi.mocked(api.list_integrations).mockResolvedValue({
      currentRole: 'member',
      connections: [{ provider: 'website', status: 'connected' }],
    });
    render(<BusinessWebsitePanel business={shop} />);
    await screen.findByText(
      'Lead-form key active. Confirm delivery by submitting a test from your website.',
      {},
      LATER,
    );
    expect(screen.queryByRole('button', { name: 'Rotate lead key' })).toBeNull();
  });
});
