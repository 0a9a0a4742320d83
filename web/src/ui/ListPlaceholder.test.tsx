import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { EmptyList, list_placeholder, type ListLoad } from '.';

afterEach(cleanup);

describe('list_placeholder', () => {
  const empty = <EmptyList title="No work orders yet" text="Create a work order." />;

  it.each<[string, ListLoad, boolean, string | null]>([
    ['loading', { status: 'loading' }, true, 'Loading work orders…'],
    ['failed', { status: 'failed', message: 'The disk is full.' }, true, 'The disk is full.'],
    ['loaded with nothing in it', { status: 'ready' }, true, 'No work orders yet'],
    ['loaded with rows', { status: 'ready' }, false, null],
  ])('shows the state of a list %s', (_, list, is_empty, text) => {
    const placeholder = list_placeholder(list, { loading: 'Loading work orders…', empty: is_empty ? empty : null });
    if (text === null) {
      expect(placeholder).toBeNull();
      return;
    }
    render(<div data-testid="table">{placeholder}</div>);
    expect(screen.getByTestId('table')).toHaveTextContent(text);
    // Only a failure is announced.
    if (list.status === 'failed') expect(screen.getByRole('alert')).toHaveTextContent(text);
    else expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});

describe('EmptyList', () => {
  it('offers its action only when it has one', async () => {
    const add = vi.fn();
    const { rerender } = render(
      <EmptyList
        title="No inventory yet"
        text="Add parts."
        actionLabel="+ Add item"
        actionTutorialId="new"
        onAction={add}
      />,
    );
    expect(screen.getByText('No inventory yet')).toBeInTheDocument();
    const button = screen.getByRole('button', { name: '+ Add item' });
    expect(button).toHaveAttribute('data-tutorial-id', 'new');
    await userEvent.click(button);
    expect(add).toHaveBeenCalledTimes(1);

    rerender(<EmptyList title="No inventory attached" text="Labor only." />);
    expect(screen.getByText('Labor only.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
  });
});
