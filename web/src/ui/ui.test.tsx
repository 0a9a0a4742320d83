import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DialogOverNestedOnes, PageWithDialog, StackedDialogs } from './test_support/dialog_fixtures';
import { Field, InputField, Modal, PageHeader, SelectField, TextAreaField } from '.';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Modal', () => {
  it('closes on a press on the backdrop and on the close button, not inside the card', () => {
    const close = vi.fn();
    render(
      <Modal title="New Tasks" subtitle="Sub" onClose={close}>
        <input aria-label="inside" />
      </Modal>,
    );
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

  it('closes on Escape, wherever the focus is', async () => {
    const close = vi.fn();
    const user = userEvent.setup();
    render(
      <Modal title="Edit" onClose={close}>
        <input aria-label="inside" />
      </Modal>,
    );
    screen.getByLabelText('inside').focus();
    await user.keyboard('{Escape}');
    expect(close).toHaveBeenCalledTimes(1);
    // A pressed button that became disabled leaves the focus on the page's body.
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(close).toHaveBeenCalledTimes(2);
  });

  it('stays open while locked', async () => {
    const close = vi.fn();
    render(<Modal title="Busy" onClose={close} locked />);
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await userEvent.keyboard('{Escape}');
    expect(close).not.toHaveBeenCalled();
  });

  it('leaves Escape to a control inside that handled it', async () => {
    const close = vi.fn();
    render(
      <Modal title="Edit" onClose={close}>
        <input
          aria-label="search"
          onKeyDown={(event) => {
            if (event.key === 'Escape') event.preventDefault();
          }}
        />
      </Modal>,
    );
    await userEvent.type(screen.getByLabelText('search'), '{Escape}');
    expect(close).not.toHaveBeenCalled();
  });

  it('wraps Tab and Shift+Tab round the card', async () => {
    const user = userEvent.setup();
    render(
      <>
        <button type="button">behind</button>
        <Modal title="Edit" onClose={vi.fn()}>
          <input aria-label="first field" autoFocus />
          <button type="button">Save</button>
          <details>
            <summary>More</summary>
            <input aria-label="folded field" />
          </details>
        </Modal>
      </>,
    );
    expect(screen.getByLabelText('first field')).toHaveFocus();
    const close = screen.getByRole('button', { name: 'Close' });
    // The folded field is no stop: Tab on its summary goes round to the close button.
    screen.getByText('More').focus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByText('More')).toHaveFocus();
    await user.click(screen.getByText('More'));
    await user.tab();
    expect(screen.getByLabelText('folded field')).toHaveFocus();
    await user.tab();
    expect(close).toHaveFocus();
  });

  it('takes the focus itself when nothing inside asks for it', () => {
    render(
      <Modal title="Notice" onClose={vi.fn()}>
        <p>Read me.</p>
      </Modal>,
    );
    expect(screen.getByRole('dialog', { name: 'Notice' })).toHaveFocus();
  });

  it('makes the page behind inert while open and gives the focus back when closed', async () => {
    const already_inert = document.createElement('div');
    already_inert.setAttribute('inert', '');
    document.body.append(already_inert);
    const user = userEvent.setup();
    const { container } = render(<PageWithDialog />);
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const layer = screen.getByTestId('modal-backdrop');
    expect(layer.parentElement).toBe(document.body);
    expect(container).toHaveAttribute('inert');
    expect(layer).not.toHaveAttribute('inert');
    expect(screen.getByLabelText('Task')).toHaveFocus();

    // Added while the dialog is open: behind it as well.
    const late = document.createElement('div');
    document.body.append(late);
    await waitFor(() => expect(late).toHaveAttribute('inert'));

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(container).not.toHaveAttribute('inert');
    expect(late).not.toHaveAttribute('inert');
    expect(already_inert).toHaveAttribute('inert');
    expect(screen.getByRole('button', { name: '+ New record' })).toHaveFocus();
    already_inert.remove();
    late.remove();
  });

  it('lets only the newest of two dialogs answer, and the first one live again once it closes', async () => {
    const outer_close = vi.fn();
    const user = userEvent.setup();
    render(<StackedDialogs on_outer_close={outer_close} />);
    const outer_layer = screen.getByRole('dialog', { name: 'Outer' }).parentElement;
    const inner_layer = screen.getByRole('dialog', { name: 'Inner' }).parentElement;
    expect(outer_layer).toHaveAttribute('inert');
    expect(inner_layer).not.toHaveAttribute('inert');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Inner' })).not.toBeInTheDocument();
    expect(outer_close).not.toHaveBeenCalled();
    expect(outer_layer).not.toHaveAttribute('inert');
    await user.keyboard('{Escape}');
    expect(outer_close).toHaveBeenCalledTimes(1);
  });

  it('opens a dialog of the whole window over a nested dialog of the page when asked', async () => {
    const inner_close = vi.fn();
    const user = userEvent.setup();
    render(<DialogOverNestedOnes on_inner_close={inner_close} />);
    const inner_layer = screen.getByRole('dialog', { name: 'Inner' }).parentElement;
    const over_layer = screen.getByRole('dialog', { name: 'Over all' }).parentElement;
    expect(inner_layer).toHaveAttribute('inert');
    expect(over_layer).not.toHaveAttribute('inert');
    await user.keyboard('{Escape}');
    expect(inner_close).not.toHaveBeenCalled();
  });
});

describe('PageHeader', () => {
  it('renders the header with its action only when given', async () => {
    const action = vi.fn();
    const { rerender } = render(
      <PageHeader eyebrow="E" title="Title" subtitle="S" actionLabel="+ Go" actionTutorialId="go" onAction={action} />,
    );
    expect(screen.getByRole('heading', { level: 1, name: 'Title' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '+ Go' }));
    expect(action).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '+ Go' })).toHaveAttribute('data-tutorial-id', 'go');
    rerender(<PageHeader eyebrow="E" title="Title" />);
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });
});

describe('Field', () => {
  it('labels the control it renders', () => {
    render(<Field label="Business name">{(id) => <input id={id} />}</Field>);
    expect(screen.getByLabelText('Business name')).toBeInstanceOf(HTMLInputElement);
  });

  it('gives each labelled control its attributes and hands its new text on', async () => {
    const changed = vi.fn();
    const user = userEvent.setup();
    render(
      <>
        <InputField label="Quantity" type="number" min="0" value="2" tutorialId="qty" onChange={changed} />
        <TextAreaField label="Notes" className="field-wide" rows={2} value="" onChange={changed} />
        <SelectField label="Status" value="Open" onChange={changed}>
          <option>Open</option>
          <option>Done</option>
        </SelectField>
      </>,
    );
    const quantity = screen.getByLabelText('Quantity');
    expect(quantity).toHaveAttribute('type', 'number');
    expect(quantity).toHaveAttribute('min', '0');
    expect(quantity).toHaveAttribute('data-tutorial-id', 'qty');
    expect(quantity).toHaveValue(2);
    const notes = screen.getByLabelText('Notes');
    expect(notes).toBeInstanceOf(HTMLTextAreaElement);
    expect(notes.closest('.field')).toHaveClass('field-wide');
    expect(notes).not.toHaveAttribute('data-tutorial-id');

    await user.type(quantity, '5');
    await user.type(notes, 'G');
    await user.selectOptions(screen.getByLabelText('Status'), 'Done');
    expect(changed.mock.calls).toEqual([['25'], ['G'], ['Done']]);
  });
});
