import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { lazy } from 'react';
import { PageContent, PageRoot } from './PageRoot';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';

let host: FakeDesktopHost | null = null;

// The private application's root, once its files have loaded.
function find_private_app(container: HTMLElement) {
  return waitFor(() => {
    const root = container.querySelector('.private-app');
    if (!root) throw new Error('the private application is not shown');
    return root;
  });
}

function visit(address: string) {
  window.history.replaceState(null, '', address);
}

// The private application's files are many: they load once, here, so that no test's wait
// depends on how long loading them takes on a busy machine.
beforeAll(async () => {
  await import('./PrivateAppRoot');
});

afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  visit('/');
});

describe('PageRoot', () => {
  it('shows the public landing page for a bare address', () => {
    visit('/');
    const { container } = render(<PageRoot />);
    expect(container.querySelector('main.public-landing')).not.toBeNull();
    expect(container.querySelector('.private-app')).toBeNull();
  });

  it('shows the loading state until the private application has loaded, then the application', async () => {
    // The application's files arrive only when the test lets them, whatever loaded before.
    let arrive: () => void = () => undefined;
    const arrived = new Promise<void>((resolve) => {
      arrive = resolve;
    });
    const PrivateApp = lazy(async () => {
      await arrived;
      return import('./PrivateAppRoot');
    });
    visit('/#page=reports');
    const { container } = render(<PageContent query="" hash="#page=reports" PrivateApp={PrivateApp} />);
    const loading = screen.getByRole('status');
    expect(loading).toHaveTextContent('Starting Ostrabel…Loading your business workspace.');
    expect(screen.getByRole('heading', { name: 'Starting Ostrabel…' })).toBeInTheDocument();
    // The loading state keeps the page's main landmark for the skip link.
    expect(screen.getByRole('main')).toContainElement(loading);
    expect(container.querySelector('.private-app')).toBeNull();
    arrive();
    expect(await find_private_app(container)).not.toBeNull();
    expect(screen.queryByText('Loading your business workspace.')).not.toBeInTheDocument();
  });

  it('loads the private application for an application address', async () => {
    visit('/#page=reports');
    const { container } = render(<PageRoot />);
    expect(await find_private_app(container)).not.toBeNull();
    expect(container.querySelector('.public-landing')).toBeNull();
  });

  it('follows hash changes from a public page into the application', async () => {
    visit('/');
    const { container } = render(<PageRoot />);
    act(() => {
      window.history.replaceState(null, '', '/#page=customers');
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(await find_private_app(container)).not.toBeNull();
    expect(container.querySelector('.public-landing')).toBeNull();
  });

  it('shows the support page and the legal page by address', () => {
    visit('/?view=support');
    const first = render(<PageRoot />);
    expect(first.container.querySelector('main.support-page')).not.toBeNull();
    first.unmount();
    visit('/?legal=privacy');
    const second = render(<PageRoot />);
    expect(second.container.querySelector('main.legal-document-page')).toHaveAttribute('data-document-id', 'privacy');
  });

  it('opens the application for any address in the desktop runtime, but keeps legal pages', async () => {
    host = install_fake_desktop_host();
    visit('/?view=support');
    const first = render(<PageRoot />);
    expect(await find_private_app(first.container)).not.toBeNull();
    first.unmount();
    visit('/?legal=license');
    const second = render(<PageRoot />);
    expect(second.container.querySelector('main.legal-document-page')).not.toBeNull();
  });

  it('skip link focuses the first main element and leaves the address alone', () => {
    visit('/');
    render(<PageRoot />);
    const link = screen.getByRole('link', { name: 'Skip to main content' });
    expect(link).toHaveAttribute('href', '#main-content');
    const main = screen.getByRole('main');
    main.removeAttribute('tabindex');
    fireEvent.click(link);
    expect(document.activeElement).toBe(main);
    expect(main).toHaveAttribute('tabindex', '-1');
    expect(window.location.hash).toBe('');
  });
});
