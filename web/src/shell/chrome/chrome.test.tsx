import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { EmptyBusinessPanel } from './EmptyBusinessPanel';
import { PlaceholderPage } from './PlaceholderPage';
import { ScreenErrorBoundary } from './ScreenErrorBoundary';
import { report_operational_event } from '../../telemetry/operational_events';

vi.mock('../../telemetry/operational_events', () => ({ report_operational_event: vi.fn(async () => false) }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('panels of the shell', () => {
  it('offers to create a business from the empty-business panel', async () => {
    const add = vi.fn();
    render(<EmptyBusinessPanel onAdd={add} />);
    expect(screen.getByText('No business workspace yet')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '+ Create business' }));
    expect(add).toHaveBeenCalled();
  });

  it.each([
    ['contacts', null, 'contacts', 'No active business · This system page is part of the core platform.'],
    [
      'marketplace',
      { id: 'ws_1', name: 'Harbor Bakery', industry: 'Bakery', created_at: '' },
      'Marketplace',
      'Harbor Bakery · This system page is part of the core platform.',
    ],
  ])('placeholder page for %s', (page, workspace, title, subtitle) => {
    render(<PlaceholderPage pageId={page} workspace={workspace} />);
    expect(screen.getByRole('heading', { level: 1, name: title })).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
  });
});

describe('ScreenErrorBoundary', () => {
  function Broken(): never {
    throw new Error('render failed');
  }
  function Harness() {
    const [broken] = useState(true);
    return <ScreenErrorBoundary>{broken ? <Broken /> : null}</ScreenErrorBoundary>;
  }

  it('reports the failure, allows two reopenings and then stays disabled', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<Harness />);
    expect(screen.getByRole('alert')).toHaveTextContent('This screen could not open');
    expect(report_operational_event).toHaveBeenCalledWith(
      expect.objectContaining({
        eventType: 'screen_failure',
        feature: 'application',
        severity: 'critical',
        errorCode: 'RENDER_FAILURE',
        stack: expect.stringContaining('Broken'),
      }),
    );
    const reopen = () => screen.getByRole('button', { name: 'Try reopening this screen' });
    await userEvent.click(reopen());
    expect(reopen()).toBeEnabled();
    expect(screen.queryByText(/Reopening did not resolve it/)).not.toBeInTheDocument();
    await userEvent.click(reopen());
    expect(reopen()).toBeDisabled();
    expect(
      screen.getByText('Reopening did not resolve it. Contact support with the page name and what you were doing.'),
    ).toBeInTheDocument();
  });

  it('sends the help event from "Open support"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const heard = vi.fn();
    window.addEventListener('lindenvale:open-help', heard);
    render(<Harness />);
    await userEvent.click(screen.getByRole('button', { name: 'Open support' }));
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener('lindenvale:open-help', heard);
  });
});
