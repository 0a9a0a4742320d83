import type { ReactNode } from 'react';
import { EmptyList, list_placeholder, type EmptyListProps, type ListLoad } from './ListPlaceholder';
import { PageHeader, type PageHeaderProps } from './PageHeader';
import { SearchField } from './SearchField';
import { StatCards, type StatCard } from './StatCards';
import { VirtualTable, type VirtualTableProps } from './VirtualTable';
import type { ListSearch } from './use_list_search';
import './list_page.css';

/** The table of a list page: its rows and filter come from the search, its placeholder from the load. */
export interface ListTable<Row> extends Omit<VirtualTableProps<Row>, 'rows' | 'filter' | 'placeholder'> {
  /** Where the load of the list stands. */
  load: ListLoad;
  /** The line shown while the list loads. */
  loading: string;
  /** What the table shows once the list has loaded with nothing in it. */
  empty: EmptyListProps;
}

export interface ListPageProps<Row> {
  /** Classes of the page beside `records-page`. */
  className?: string;
  header: PageHeaderProps;
  /** Under the header: the page's notices and panels. */
  intro?: ReactNode;
  /** The figures over the whole list, each with a note under it by default. */
  stats?: readonly StatCard[];
  /** Another look of the figures. */
  statsClassName?: string;
  /** Under the figures, above the search. */
  summary?: ReactNode;
  search: ListSearch<Row>;
  /** Another look of the row of the search and its tools; with no tools, of the search box itself. */
  toolbarClassName?: string;
  /** Beside the search: counts, views and the page's own buttons. */
  tools?: ReactNode;
  /** Under the search, above the list: how the last action went, choices of the view. */
  notice?: ReactNode;
  /** The table of the rows the search shows; or, in `children`, the page's own view of them. */
  table?: ListTable<Row>;
  children?: ReactNode;
  /** Under the list: how many rows it shows, and whose data they are. */
  footer?: { count: string; scope: string };
  /** Below everything: panels under the list and the page's dialogs. */
  after?: ReactNode;
}

/**
 * The frame of a list page: the header with its main action, the figures, the search with its
 * tools, the list and its footer. The page brings its own texts and parts into each place.
 */
export function ListPage<Row>({
  className,
  header,
  intro,
  stats,
  statsClassName = 'list-figures',
  summary,
  search,
  toolbarClassName = 'list-toolbar',
  tools,
  notice,
  table,
  children,
  footer,
  after,
}: ListPageProps<Row>) {
  return (
    <section className={className ? `records-page ${className}` : 'records-page'}>
      <PageHeader {...header} />
      {intro}
      {stats ? <StatCards className={statsClassName} cards={stats} /> : null}
      {summary}
      {tools === undefined ? (
        <SearchField className={toolbarClassName} {...search.field} />
      ) : (
        <div className={toolbarClassName}>
          <SearchField {...search.field} />
          {tools}
        </div>
      )}
      {notice}
      {table ? <SearchedTable table={table} search={search} /> : null}
      {children}
      {footer ? (
        <footer className="table-footer records-footer">
          <span>{footer.count}</span>
          <span>{footer.scope}</span>
        </footer>
      ) : null}
      {after}
    </section>
  );
}

function SearchedTable<Row>({ table, search }: { table: ListTable<Row>; search: ListSearch<Row> }) {
  const { load, loading, empty, ...shape } = table;
  const placeholder = list_placeholder(load, {
    loading,
    empty: search.total === 0 ? <EmptyList {...empty} /> : null,
  });
  return <VirtualTable {...shape} rows={search.shown} filter={search.answered} placeholder={placeholder} />;
}
