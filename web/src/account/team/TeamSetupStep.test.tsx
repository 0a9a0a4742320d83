import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { TeamSetupStep } from './TeamSetupStep';
import { fake_backend, sign_in_as, signed_in_session } from './test_support/fake_backend';
import { company_handler, company_state } from './test_support/company';

const BUSINESS = { id: 'ws_shop', name: 'Shop' };

beforeEach(() => localStorage.clear());

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('the team step of the setup journey', () => {
  it('embeds the panel for the business when signed in; closing it moves on', async () => {
    sign_in_as(signed_in_session());
    const sent = fake_backend(company_handler(company_state()));
    const onClose = vi.fn();
    render(<TeamSetupStep business={BUSINESS} onClose={onClose} />);
    const region = await screen.findByRole('region', { name: 'People & company access' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(region).toHaveTextContent('COMPANY ACCESS');
    await screen.findByText('admin@example.test');
    expect(sent[0].query.get('workspaceId')).toBe('ws_shop');
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('says where to sign in when nobody is', async () => {
    fake_backend(() => ({ status: 500 }));
    render(<TeamSetupStep business={BUSINESS} onClose={() => undefined} />);
    expect(
      await screen.findByText('Sign in on the Ostrabel website to invite employees to this location.'),
    ).toBeInTheDocument();
  });
});
