import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DesktopEntryChooser } from './DesktopEntryChooser';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';

let host: FakeDesktopHost | null = null;

afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

const app = () => <DesktopEntryChooser>{<p>the application</p>}</DesktopEntryChooser>;

describe('DesktopEntryChooser', () => {
  it('shows its content at once outside the desktop', () => {
    render(app());
    expect(screen.getByText('the application')).toBeInTheDocument();
  });

  it('opens company sign-in, or its recovery, through the host and says so', async () => {
    host = install_fake_desktop_host();
    host.handle('open_company_sign_in', () => null);
    render(app());
    expect(screen.queryByText('the application')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Company sign-in / Switch person' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Company sign-in is open in its own Ostrabel window.');
    await userEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
    expect(host.calls.filter((call) => call.cmd === 'open_company_sign_in').map((call) => call.args)).toEqual([
      { recovery: false },
      { recovery: true },
    ]);
  });

  it("shows the host's sentence after a failure", async () => {
    host = install_fake_desktop_host();
    host.handle('open_company_sign_in', () => {
      throw 'Invalid company URL';
    });
    render(app());
    await userEvent.click(screen.getByRole('button', { name: 'Company sign-in / Switch person' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Invalid company URL');
  });

  it('shows the local workspace once the user picks it', async () => {
    host = install_fake_desktop_host();
    render(app());
    await userEvent.click(screen.getByText('Owner’s local workspace'));
    await userEvent.click(screen.getByRole('button', { name: 'Open local owner workspace' }));
    expect(screen.getByText('the application')).toBeInTheDocument();
  });
});
