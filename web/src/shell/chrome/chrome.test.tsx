import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { EmptyBusinessPanel, Modal, PageHeader, PlaceholderPage, ScreenErrorBoundary } from '.';
import { report_operational_event } from '../../telemetry/operational_events';

vi.mock('../../telemetry/operational_events', () => ({ report_operational_event: vi.fn(async () => false) }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Modal', () => {
  it('closes on a press on the backdrop and on the close button, not inside the card', () => {
    const close = vi.fn();
    render(<Modal title="New Tasks" subtitle="Sub" onClose={close}><input aria-label="inside" /></Modal>);
    expect(screen.getByRole('dialog', { name: 'New Tasks' })).toBeInTheDocument();
    expect(screen.getByText('OSTRABEL')).toBeInTheDocument();
    expect(screen.getByText('Sub')).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByLabelText('inside'));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(close).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    expect(close).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(close).toHaveBeenCalledTimes(2);
  });

  it('stays open while locked', () => {
    const close = vi.fn();
    render(<Modal title="Busy" onClose={close} locked />);
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(close).not.toHaveBeenCalled();
  });
});

describe('PageHeader and panels', () => {
  it('renders the header with its action only when given', async () => {
    const action = vi.fn();
    const { rerender } = render(<PageHeader eyebrow="E" title="Title" subtitle="S" actionLabel="+ Go" actionTutorialId="go" onAction={action} />);
    expect(screen.getByRole('heading', { level: 1, name: 'Title' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '+ Go' }));
    expect(action).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '+ Go' })).toHaveAttribute('data-tutorial-id', 'go');
    rerender(<PageHeader eyebrow="E" title="Title" />);
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });

  it('offers to create a business from the empty-business panel', async () => {
    const add = vi.fn();
    render(<EmptyBusinessPanel onAdd={add} />);
    expect(screen.getByText('No business workspace yet')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '+ Create business' }));
    expect(add).toHaveBeenCalled();
  });

  it.each([
    ['contacts', null, 'contacts', 'No active business · This system page is part of the core platform.'],
    ['marketplace', { id: 'ws_1', name: 'Harbor Bakery', industry: 'Bakery', created_at: '' }, 'Marketplace',
      'Harbor Bakery · This system page is part of the core platform.'],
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
    expect(report_operational_event).toHaveBeenCalledWith(expect.objectContaining({
      eventType: 'screen_failure', feature: 'application', severity: 'critical', errorCode: 'RENDER_FAILURE',
      stack: expect.stringContaining('Broken'),
    }));
    const reopen = () => screen.getByRole('button', { name: 'Try reopening this screen' });
    await userEvent.click(reopen());
    expect(reopen()).toBeEnabled();
    expect(screen.queryByText(/Reopening did not resolve it/)).not.toBeInTheDocument();
    await userEvent.click(reopen());
    expect(reopen()).toBeDisabled();
    expect(screen.getByText('Reopening did not resolve it. Contact support with the page name and what you were doing.')).toBeInTheDocument();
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
