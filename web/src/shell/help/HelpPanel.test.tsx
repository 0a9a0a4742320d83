import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { HelpPanel } from './HelpPanel';

beforeEach(() => {
  sessionStorage.clear();
  history.replaceState(null, '', '/#page=invoices&workspace=ws_1');
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  history.replaceState(null, '', '/');
});

function open_help() {
  act(() => {
    window.dispatchEvent(new Event('lindenvale:open-help'));
  });
  return screen.getByRole('dialog', { name: 'Ostrabel Help Center' });
}

function result_titles(dialog: HTMLElement): string[] {
  return within(dialog)
    .getAllByRole('listitem')
    .map((item) => item.querySelector('strong')?.textContent ?? '');
}

describe('HelpPanel', () => {
  it('recommends the current page’s topic and ranks a query', async () => {
    const user = userEvent.setup();
    render(<HelpPanel />);
    const dialog = open_help();
    expect(within(dialog).getByText('OSTRABEL HELP')).toBeInTheDocument();
    expect(within(dialog).getByRole('heading', { name: 'How can we help?' })).toBeInTheDocument();
    expect(
      within(dialog).getByText('You’re viewing Invoices. Search the built-in help guides or choose a topic.'),
    ).toBeInTheDocument();
    const search = within(dialog).getByPlaceholderText('Example: How do I create an invoice?');
    expect(search).toHaveFocus();
    expect(within(dialog).getByRole('heading', { name: 'Recommended help' })).toBeInTheDocument();
    expect(within(dialog).getByText('8 topics')).toBeInTheDocument();
    expect(result_titles(dialog)[0]).toBe('Create invoices and track customer balances');

    await user.type(search, 'password');
    expect(within(dialog).getByRole('heading', { name: 'Best matches' })).toBeInTheDocument();
    expect(result_titles(dialog)).toEqual([
      'Create invoices and track customer balances',
      'Sign in, cloud backup, and password help',
    ]);
    await user.clear(search);
    await user.type(search, 'qqqq');
    expect(within(dialog).getByText('1 topic')).toBeInTheDocument();
  });

  it('puts the invoice topic first for "invoice payment" on the customers page', async () => {
    history.replaceState(null, '', '/#page=contacts&workspace=ws_1');
    const user = userEvent.setup();
    render(<HelpPanel />);
    const dialog = open_help();
    await user.type(within(dialog).getByLabelText('Search help'), 'invoice payment');
    expect(result_titles(dialog).slice(0, 2)).toEqual([
      'Create invoices and track customer balances',
      'Add and manage customers',
    ]);
  });

  it('says when nothing matches on a page without a topic', async () => {
    history.replaceState(null, '', '/#page=leads');
    const user = userEvent.setup();
    render(<HelpPanel />);
    const dialog = open_help();
    await user.type(within(dialog).getByLabelText('Search help'), 'qqqq');
    expect(within(dialog).getByText('No exact match yet.')).toBeInTheDocument();
    expect(
      within(dialog).getByText(
        'Try a simpler phrase such as “invoice,” “customer,” “inventory,” “workflow,” “password,” or “navigation.”',
      ),
    ).toBeInTheDocument();
  });

  it('reads a topic, opens its page through the hash and closes', async () => {
    const user = userEvent.setup();
    render(<HelpPanel />);
    const dialog = open_help();
    await user.click(within(dialog).getByRole('button', { name: 'Automation' }));
    expect(within(dialog).getByRole('heading', { name: 'Automate follow-ups and handoffs' })).toBeInTheDocument();
    expect(
      within(dialog)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual([
      'Open Workflows.',
      'Choose the event or record change that should trigger the workflow.',
      'Define the action Ostrabel should take next.',
      'Enable the workflow when you are ready to use it.',
      'Review Workflow Runs to confirm what ran and whether it succeeded.',
    ]);
    await user.click(within(dialog).getByRole('button', { name: '← Back to help topics' }));
    await user.click(within(dialog).getByRole('button', { name: /Getting started with Ostrabel/ }));
    await user.click(within(dialog).getByRole('button', { name: 'Open Dashboard' }));
    expect(window.location.hash).toBe('#page=dashboard&workspace=ws_1');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('offers the demo on the public pages and opens the page after the dialog has closed', async () => {
    history.replaceState(null, '', '/');
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    render(<HelpPanel />);
    fireEvent.click(screen.getByRole('button', { name: /Need Help\?/ }));
    const dialog = screen.getByRole('dialog', { name: 'Ostrabel Help Center' });
    expect(within(dialog).getByText(/You’re viewing Welcome page\./)).toBeInTheDocument();
    expect(within(dialog).queryByRole('button', { name: 'Start tutorial' })).not.toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Invoices' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Explore this in the demo' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(window.location.hash).toBe('');
    act(() => {
      vi.advanceTimersByTime(350);
    });
    expect(window.location.hash).toBe('#page=invoices');
  });

  it('sends each Tutorial Mode event and closes', async () => {
    const user = userEvent.setup();
    render(<HelpPanel />);
    const heard: string[] = [];
    const names = ['start', 'resume', 'restart', 'off'].map((name) => `ostrabel:tutorial-${name}`);
    const listener = (event: Event) => heard.push(event.type);
    for (const name of names) window.addEventListener(name, listener);
    for (const label of ['Start tutorial', 'Resume tutorial', 'Restart tutorial', 'Turn tutorial off']) {
      const dialog = open_help();
      await user.click(within(dialog).getByRole('button', { name: label }));
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    }
    for (const name of names) window.removeEventListener(name, listener);
    expect(heard).toEqual(names);
  });

  it('hides the launcher for the session once dismissed; the event still opens help', async () => {
    const user = userEvent.setup();
    const { unmount } = render(<HelpPanel />);
    const launcher = screen.getByRole('button', { name: /Need Help\?/ });
    expect(launcher).toHaveAttribute('aria-expanded', 'false');
    await user.click(screen.getByRole('button', { name: 'Dismiss Need Help button' }));
    expect(screen.queryByRole('button', { name: /Need Help\?/ })).not.toBeInTheDocument();
    expect(sessionStorage.getItem('ostrabel.help-dismissed')).toBe('true');
    unmount();
    render(<HelpPanel />);
    expect(screen.queryByRole('button', { name: /Need Help\?/ })).not.toBeInTheDocument();
    expect(open_help()).toBeInTheDocument();
    // A new window has a new session: the launcher is back.
    cleanup();
    sessionStorage.clear();
    render(<HelpPanel />);
    expect(screen.getByRole('button', { name: /Need Help\?/ })).toBeInTheDocument();
  });

  it('writes to the configured support address only when it is one plain address', () => {
    vi.stubEnv('VITE_SUPPORT_EMAIL', 'help@ostrabel.example');
    render(<HelpPanel />);
    let dialog = open_help();
    expect(within(dialog).getByRole('link', { name: 'Email support' })).toHaveAttribute(
      'href',
      'mailto:help@ostrabel.example?subject=Ostrabel%20Help',
    );
    expect(within(dialog).getByRole('link', { name: 'Privacy requests and content reports' })).toHaveAttribute(
      'href',
      '/?view=support',
    );
    cleanup();
    vi.stubEnv('VITE_SUPPORT_EMAIL', 'help@ostrabel.example?bcc=someone@else.example');
    render(<HelpPanel />);
    dialog = open_help();
    expect(within(dialog).queryByRole('link', { name: 'Email support' })).not.toBeInTheDocument();
  });

  it('returns the focus to where it was when closed', async () => {
    const user = userEvent.setup();
    render(
      <>
        <button type="button">Before</button>
        <HelpPanel />
      </>,
    );
    screen.getByRole('button', { name: 'Before' }).focus();
    open_help();
    await user.click(screen.getByRole('button', { name: 'Close help' }));
    expect(screen.getByRole('button', { name: 'Before' })).toHaveFocus();
  });
});
