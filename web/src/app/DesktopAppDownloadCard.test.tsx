import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { cleanup, render, screen } from '@testing-library/react';
import { create_workspace } from '../data/store';
import { install_fake_desktop_host } from '../test/fake_desktop_host';
import { AppShell } from './AppShell';

beforeEach(() => {
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
  history.replaceState(null, '', '/?view=app');
});

afterEach(() => {
  cleanup();
  history.replaceState(null, '', '/');
});

describe('desktop app download card', () => {
  it('is offered in the browser', async () => {
    await create_workspace('Northside Electric', 'Plumber');
    render(<AppShell />);
    await screen.findByRole('navigation', { name: 'Ostrabel navigation' });
    const card = screen.getByRole('complementary', { name: 'Ostrabel desktop app' });
    expect(card).toHaveTextContent('Ostrabel desktop app');
    expect(screen.getByRole('button', { name: 'Download Ostrabel' })).toBeInTheDocument();
  });

  it('is left out of the desktop program', async () => {
    const host = install_fake_desktop_host();
    try {
      render(<AppShell />);
      await screen.findByRole('navigation', { name: 'Ostrabel navigation' });
      expect(screen.queryByText('Ostrabel desktop app')).not.toBeInTheDocument();
      expect(screen.queryByRole('button', { name: 'Download Ostrabel' })).not.toBeInTheDocument();
    } finally {
      cleanup();
      host.uninstall();
    }
  });
});
