import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useCallback } from 'react';
import { ListPage, actions_column, use_list_load, use_list_search } from '.';

afterEach(cleanup);

interface Item {
  id: string;
  name: string;
}

const filter_items = (items: readonly Item[], text: string) =>
  items.filter((item) => item.name.toLowerCase().includes(text.toLowerCase()));

interface StockPageProps {
  read: () => Promise<Item[]>;
  refresh?: number;
  onLoaded?: (items: Item[]) => void;
  added?: () => void;
}

/** A page built on the kit as the stock pages are: its list, search, figures and row buttons. */
function StockPage({ read, refresh = 0, onLoaded, added = () => undefined }: StockPageProps) {
  const load = useCallback(() => read(), [read]);
  const { list, data, reload, change } = use_list_load(load, 'Stock could not be loaded.', {
    refresh,
    on_loaded: onLoaded,
  });
  const search = use_list_search(data, filter_items, {
    placeholder: 'Search stock...',
    label: 'Search stock',
    tutorialId: 'search-stock',
  });
  return (
    <ListPage
      header={{ eyebrow: 'PLUMBER', title: 'Stock', actionLabel: '+ Add item', onAction: () => undefined }}
      stats={[{ label: 'Items', value: String(data?.length ?? 0), note: 'All stock' }]}
      search={search}
      tools={<span>{`${search.shown.length} items`}</span>}
      notice={
        list.status === 'failed' ? (
          <button type="button" onClick={() => void reload()}>
            Retry
          </button>
        ) : null
      }
      table={{
        label: 'Stock items',
        columns: [
          { label: 'Item', render: (item) => item.name },
          actions_column((item: Item) => [
            {
              label: 'Remove',
              tone: 'danger',
              onClick: () => change((items) => items.filter((other) => other.id !== item.id)),
            },
          ]),
        ],
        rowKey: (item) => item.id,
        load: list,
        loading: 'Loading stock…',
        empty: { title: 'No stock yet', text: 'Add the parts you keep.', actionLabel: '+ Add item', onAction: added },
      }}
      footer={{ count: `${search.shown.length} shown`, scope: 'Northside Plumbing · Local data' }}
    />
  );
}

const ITEMS: Item[] = [
  { id: '1', name: 'Copper pipe' },
  { id: '2', name: 'Ball valve' },
  { id: '3', name: 'PEX pipe' },
];

const shown_names = () =>
  [...screen.getByRole('table', { name: 'Stock items' }).querySelectorAll('tr.record-row td:first-child')].map(
    (cell) => cell.textContent,
  );

describe('ListPage', () => {
  it('frames the list: header, figures, the search with its tools, the table and its footer, in that order', async () => {
    render(<StockPage read={() => Promise.resolve(ITEMS)} />);
    await waitFor(() => expect(shown_names()).toEqual(['Copper pipe', 'Ball valve', 'PEX pipe']));
    const section = document.querySelector('section.records-page') as HTMLElement;
    expect([...section.children].map((child) => child.className || child.tagName)).toEqual([
      'page-header',
      'list-figures',
      'list-toolbar',
      'table-wrap records-table-scroll',
      'table-footer records-footer',
    ]);
    expect(screen.getByRole('heading', { level: 1, name: 'Stock' })).toBeInTheDocument();
    expect(screen.getByText('All stock')).toBeInTheDocument();
    expect(screen.getByRole('searchbox', { name: 'Search stock' })).toHaveAttribute('data-tutorial-id', 'search-stock');
    expect(screen.getByText('Northside Plumbing · Local data')).toBeInTheDocument();
  });

  it('searches the rows, changes one in place, and answers every row again when the search is cleared', async () => {
    const user = userEvent.setup();
    render(<StockPage read={() => Promise.resolve(ITEMS)} />);
    await waitFor(() => expect(shown_names()).toHaveLength(3));
    await user.type(screen.getByRole('searchbox', { name: 'Search stock' }), 'PIPE');
    await waitFor(() => expect(shown_names()).toEqual(['Copper pipe', 'PEX pipe']));
    expect(screen.getByRole('table', { name: 'Stock items' }).parentElement).toHaveAttribute('data-filter', 'PIPE');
    expect(screen.getByText('2 items')).toBeInTheDocument();

    const copper = screen.getByText('Copper pipe').closest('tr') as HTMLElement;
    await user.click(within(copper).getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(shown_names()).toEqual(['PEX pipe']));
    await user.clear(screen.getByRole('searchbox', { name: 'Search stock' }));
    await waitFor(() => expect(shown_names()).toEqual(['Ball valve', 'PEX pipe']));
    expect(screen.getByText('2 shown')).toBeInTheDocument();
  });

  it('offers to add the first row once the list loaded with nothing in it, and only then', async () => {
    const user = userEvent.setup();
    const added = vi.fn();
    render(<StockPage read={() => Promise.resolve([])} added={added} />);
    expect(screen.getByText('Loading stock…')).toBeInTheDocument();
    const table = screen.getByRole('table', { name: 'Stock items' });
    expect(await within(table).findByText('No stock yet')).toBeInTheDocument();
    expect(within(table).getByText('Add the parts you keep.')).toBeInTheDocument();
    await user.click(within(table).getByRole('button', { name: '+ Add item' }));
    expect(added).toHaveBeenCalledTimes(1);
    cleanup();

    // A search that matches nothing is no empty list.
    render(<StockPage read={() => Promise.resolve(ITEMS)} />);
    await waitFor(() => expect(shown_names()).toHaveLength(3));
    await user.type(screen.getByRole('searchbox', { name: 'Search stock' }), 'hammer');
    await waitFor(() => expect(shown_names()).toEqual([]));
    expect(screen.queryByText('No stock yet')).not.toBeInTheDocument();
  });

  it('shows why the list failed to load, with the page sentence when the failure has none, and loads again', async () => {
    const user = userEvent.setup();
    const read = vi
      .fn<() => Promise<Item[]>>()
      .mockRejectedValueOnce(new Error('The disk is full.'))
      .mockRejectedValueOnce(new Error(''))
      .mockResolvedValue(ITEMS);
    const loaded = vi.fn();
    render(<StockPage read={read} onLoaded={loaded} />);
    expect(screen.getByText('Loading stock…')).toBeInTheDocument();
    expect(await screen.findByRole('alert')).toHaveTextContent('The disk is full.');
    await user.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Stock could not be loaded.'));
    await user.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(shown_names()).toHaveLength(3));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(loaded).toHaveBeenCalledTimes(1);
    expect(loaded).toHaveBeenCalledWith(ITEMS);
  });

  it('reads the list again when told to, and hears nothing once the page has closed', async () => {
    let finish: (items: Item[]) => void = () => undefined;
    const read = vi
      .fn<() => Promise<Item[]>>()
      .mockResolvedValueOnce(ITEMS)
      .mockResolvedValueOnce([ITEMS[0]])
      .mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const loaded = vi.fn();
    const { rerender, unmount } = render(<StockPage read={read} onLoaded={loaded} />);
    await waitFor(() => expect(shown_names()).toHaveLength(3));
    rerender(<StockPage read={read} onLoaded={loaded} refresh={1} />);
    await waitFor(() => expect(shown_names()).toEqual(['Copper pipe']));
    rerender(<StockPage read={read} onLoaded={loaded} refresh={2} />);
    unmount();
    finish(ITEMS);
    // The page's own wait for the read runs before the test's.
    await (read.mock.results[2]?.value as Promise<Item[]>);
    expect(read).toHaveBeenCalledTimes(3);
    expect(loaded).toHaveBeenCalledTimes(2);
  });
});
