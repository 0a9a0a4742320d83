// Dialogs in a window drawn without compositing: the card opens alone in the lasting layer, the
// lasting blocker holds the page off, and nothing is made inert.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { DialogOverNestedOnes, PageWithDialog, StackedDialogs } from './test_support/dialog_fixtures';
import { Modal, use_print_layer } from '.';

beforeEach(() => {
  document.documentElement.classList.add('plain-effects');
});

afterEach(() => {
  cleanup();
  document.documentElement.classList.remove('plain-effects');
});

const host = () => document.querySelector('.modal-host');
const blocker = () => screen.getByTestId('modal-blocker');
// A dialog hidden from screen readers has no accessible name: found by its title instead.
const card_titled = (title: string) => screen.getByText(title, { selector: 'h2' }).parentElement;

describe('a dialog where the window draws without compositing', () => {
  it('opens in the lasting layer, holds the page off without inert, and leaves layer and blocker on close', async () => {
    const hidden_already = document.createElement('div');
    hidden_already.setAttribute('aria-hidden', 'true');
    document.body.append(hidden_already);
    const user = userEvent.setup();
    const { container } = render(<PageWithDialog />);
    await user.click(screen.getByRole('button', { name: '+ New record' }));

    const dialog = screen.getByRole('dialog', { name: 'New Tasks' });
    const layer = host();
    const blocking = blocker();
    expect(dialog.parentElement).toBe(layer);
    expect(layer?.parentElement).toBe(document.body);
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(screen.queryByTestId('modal-backdrop')).not.toBeInTheDocument();
    expect(blocking).toHaveClass('blocking');
    expect(container).toHaveAttribute('aria-hidden', 'true');
    expect(container).toHaveAttribute('data-behind-dialog');
    expect(document.querySelector('[inert]')).toBeNull();
    expect(blocking).not.toHaveAttribute('aria-hidden');
    expect(layer).not.toHaveAttribute('aria-hidden');
    expect(screen.getByLabelText('Task')).toHaveFocus();

    // Added while the dialog is open: behind it as well.
    const late = document.createElement('div');
    document.body.append(late);
    await waitFor(() => expect(late).toHaveAttribute('aria-hidden', 'true'));

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(host()).toBe(layer);
    expect(blocker()).toBe(blocking);
    expect(layer?.isConnected).toBe(true);
    expect(blocking).not.toHaveClass('blocking');
    for (const element of [container, late]) {
      expect(element).not.toHaveAttribute('aria-hidden');
      expect(element).not.toHaveAttribute('data-behind-dialog');
    }
    expect(hidden_already).toHaveAttribute('aria-hidden', 'true');
    expect(screen.getByRole('button', { name: '+ New record' })).toHaveFocus();
    hidden_already.remove();
    late.remove();
  });

  it.each([
    // locked, closes
    [false, 1],
    [true, 0],
  ])('takes a press on the page behind as a press on the backdrop (locked: %s)', (locked, closes) => {
    const close = vi.fn();
    render(
      <Modal title="Edit" onClose={close} locked={locked}>
        <input aria-label="inside" />
      </Modal>,
    );
    fireEvent.mouseDown(screen.getByLabelText('inside'));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    fireEvent.mouseDown(blocker());
    expect(close).toHaveBeenCalledTimes(closes);
  });

  it('keeps Tab and Shift+Tab inside the card and brings back a focus sent to the page behind', async () => {
    const user = userEvent.setup();
    render(<PageWithDialog />);
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const close = screen.getByRole('button', { name: 'Close' });
    const task = screen.getByLabelText('Task');
    const save = screen.getByRole('button', { name: 'Save' });
    await user.tab();
    expect(save).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(save).toHaveFocus();

    task.focus();
    // Behind the dialog the page is hidden from screen readers too.
    expect(screen.queryByRole('button', { name: 'Invoices' })).not.toBeInTheDocument();
    screen.getByRole('button', { name: 'Invoices', hidden: true }).focus();
    expect(task).toHaveFocus();
  });

  it('holds a dialog beneath a stacked one off until the stacked one closes', async () => {
    const outer_close = vi.fn();
    const user = userEvent.setup();
    render(<StackedDialogs on_outer_close={outer_close} />);
    const outer = card_titled('Outer');
    const inner = screen.getByRole('dialog', { name: 'Inner' });
    expect(outer?.parentElement).toBe(host());
    expect(inner.parentElement).toBe(host());
    expect(outer).toHaveAttribute('data-behind-dialog');
    expect(outer).toHaveAttribute('aria-hidden', 'true');
    expect(inner).not.toHaveAttribute('data-behind-dialog');

    fireEvent.mouseDown(blocker());
    expect(screen.queryByRole('dialog', { name: 'Inner' })).not.toBeInTheDocument();
    expect(outer_close).not.toHaveBeenCalled();
    expect(outer).not.toHaveAttribute('data-behind-dialog');
    expect(outer).not.toHaveAttribute('aria-hidden');
    expect(blocker()).toHaveClass('blocking');
    await user.keyboard('{Escape}');
    expect(outer_close).toHaveBeenCalledTimes(1);
  });

  it('opens a dialog of the whole window over a nested dialog of the page when asked', async () => {
    const inner_close = vi.fn();
    const user = userEvent.setup();
    render(<DialogOverNestedOnes on_inner_close={inner_close} />);
    expect(card_titled('Inner')).toHaveAttribute('data-behind-dialog');
    expect(screen.getByRole('dialog', { name: 'Over all' })).not.toHaveAttribute('data-behind-dialog');
    await user.keyboard('{Escape}');
    expect(inner_close).not.toHaveBeenCalled();
  });

  it('leaves the blocker off under a printable view and on under a dialog opened over it', async () => {
    function Statement() {
      const [copy, set_copy] = useState(false);
      const { layer, toolbar } = use_print_layer(() => undefined);
      return (
        <div ref={layer} data-testid="statement">
          <div ref={toolbar}>
            <button type="button" onClick={() => set_copy(true)}>
              Copy
            </button>
          </div>
          {copy ? <Modal title="Copy" onClose={() => set_copy(false)} /> : null}
        </div>
      );
    }
    const user = userEvent.setup();
    render(<Statement />);
    const statement = screen.getByTestId('statement');
    expect(statement).not.toHaveAttribute('data-behind-dialog');
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    expect(statement.closest('[data-behind-dialog]')).not.toBeNull();
    expect(blocker()).toHaveClass('blocking');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Copy' })).not.toBeInTheDocument();
    expect(statement.closest('[data-behind-dialog]')).toBeNull();
    expect(blocker()).not.toHaveClass('blocking');
    expect(host()).toHaveAttribute('data-behind-dialog');
  });
});
