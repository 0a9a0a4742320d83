import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Modal, use_print_layer } from '.';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Sheet({ name, onClose, children }: { name: string; onClose: () => void; children?: ReactNode }) {
  const { layer, toolbar } = use_print_layer(onClose);
  return createPortal(
    <div ref={layer} role="dialog" aria-label={name}>
      <div ref={toolbar}>
        <button type="button" onClick={onClose}>{`Close ${name}`}</button>
        <button type="button">Print</button>
      </div>
      {children}
    </div>,
    document.body,
  );
}

describe('use_print_layer', () => {
  it('takes the focus, makes the page behind inert, closes on Escape and gives the focus back', async () => {
    function Page() {
      const [open, set_open] = useState(false);
      return (
        <>
          <button type="button" onClick={() => set_open(true)}>
            Print view
          </button>
          {open ? <Sheet name="Invoice" onClose={() => set_open(false)} /> : null}
        </>
      );
    }
    const user = userEvent.setup();
    const { container } = render(<Page />);
    await user.click(screen.getByRole('button', { name: 'Print view' }));
    const layer = screen.getByRole('dialog', { name: 'Invoice' });
    expect(layer.parentElement).toBe(document.body);
    expect(container).toHaveAttribute('inert');
    expect(layer).not.toHaveAttribute('inert');
    expect(screen.getByRole('button', { name: 'Close Invoice' })).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(container).not.toHaveAttribute('inert');
    expect(screen.getByRole('button', { name: 'Print view' })).toHaveFocus();
  });

  it('leaves Escape to a control inside that handled it', async () => {
    const close = vi.fn();
    const user = userEvent.setup();
    render(
      <Sheet name="Invoice" onClose={close}>
        <input
          aria-label="Note"
          onKeyDown={(event) => {
            if (event.key === 'Escape') event.preventDefault();
          }}
        />
      </Sheet>,
    );
    await user.click(screen.getByLabelText('Note'));
    await user.keyboard('{Escape}');
    expect(close).not.toHaveBeenCalled();
  });

  it('lets only the top layer answer when a view opens over a dialog and another view over it', async () => {
    const dialog_close = vi.fn();
    function Nested() {
      const [statement, set_statement] = useState(false);
      const [copy, set_copy] = useState(false);
      return (
        <Modal title="Payments" onClose={dialog_close}>
          <button type="button" onClick={() => set_statement(true)}>
            Statement
          </button>
          {statement ? (
            <Sheet name="Statement" onClose={() => set_statement(false)}>
              <button type="button" onClick={() => set_copy(true)}>
                Copy
              </button>
              {copy ? <Sheet name="Copy" onClose={() => set_copy(false)} /> : null}
            </Sheet>
          ) : null}
        </Modal>
      );
    }
    const user = userEvent.setup();
    render(<Nested />);
    await user.click(screen.getByRole('button', { name: 'Statement' }));
    await user.click(screen.getByRole('button', { name: 'Copy' }));
    const dialog_layer = screen.getByRole('dialog', { name: 'Payments' }).parentElement;
    const statement = screen.getByRole('dialog', { name: 'Statement' });
    expect(dialog_layer).toHaveAttribute('inert');
    expect(statement).toHaveAttribute('inert');
    expect(screen.getByRole('dialog', { name: 'Copy' })).not.toHaveAttribute('inert');
    expect(screen.getByRole('button', { name: 'Close Copy' })).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Copy' })).not.toBeInTheDocument();
    expect(statement).not.toHaveAttribute('inert');
    expect(screen.getByRole('button', { name: 'Copy' })).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Statement' })).not.toBeInTheDocument();
    expect(dialog_close).not.toHaveBeenCalled();
    expect(dialog_layer).not.toHaveAttribute('inert');
    expect(screen.getByRole('button', { name: 'Statement' })).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(dialog_close).toHaveBeenCalledTimes(1);
  });
});
