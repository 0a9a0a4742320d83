import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import { DesktopUpdateBanner } from './DesktopUpdateBanner';

let host: FakeDesktopHost | undefined;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = undefined;
});

describe('DesktopUpdateBanner', () => {
  it('renders nothing outside the desktop', () => {
    const { container } = render(<DesktopUpdateBanner />);
    expect(container).toBeEmptyDOMElement();
  });

  it('offers a release, shows its notes as text, and installs it once confirmed', async () => {
    host = install_fake_desktop_host();
    host.handle('check_for_desktop_update', () => ({
      status: 'available',
      currentVersion: '0.3.0',
      version: '0.4.0',
      notes: '<b>Faster</b> lists',
      publishedAt: null,
      message: null,
    }));
    host.handle('install_desktop_update', () => ({ installed: true, restartRequired: true }));
    const user = userEvent.setup();
    render(<DesktopUpdateBanner />);
    const banner = screen.getByRole('region', { name: 'Desktop updates' });
    expect(await within(banner).findByText('Version 0.4.0 is available.')).toBeInTheDocument();
    expect(within(banner).getByText('Ostrabel desktop · 0.3.0')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Review update' }));
    const dialog = screen.getByRole('dialog', { name: 'Update Ostrabel to 0.4.0' });
    expect(within(dialog).getByText('<b>Faster</b> lists')).toBeInTheDocument();
    const install = within(dialog).getByRole('button', { name: 'Download and install' });
    expect(install).toBeDisabled();
    await user.click(
      within(dialog).getByRole('checkbox', { name: 'My work is saved and I am ready to close Ostrabel.' }),
    );
    await user.click(install);
    expect(
      await within(dialog).findByText('Update installed. Close and reopen Ostrabel when you are ready.'),
    ).toBeInTheDocument();
    expect(host.calls.at(-1)).toEqual({
      cmd: 'install_desktop_update',
      args: { version: '0.4.0', userConfirmed: true },
    });
    await user.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Review update' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeDisabled();
  });

  it('without network, says so in one sentence and keeps working', async () => {
    host = install_fake_desktop_host();
    host.handle('check_for_desktop_update', () => {
      throw new Error('Ostrabel could not check for updates. You can keep working and try again later.');
    });
    render(<DesktopUpdateBanner />);
    expect(await screen.findByText('Update needs attention.')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Ostrabel could not check for updates. Try again later. You can keep using the app.',
    );
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeEnabled();
  });
});
