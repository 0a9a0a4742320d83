import type { ReactNode } from 'react';

/** Where the load of a list stands. */
export type ListLoad = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready' };

export interface ListPlaceholderTexts {
  /** The line shown while the list loads. */
  loading: string;
  /** Shown once the list has loaded with nothing in it; null while it has rows to show. */
  empty: ReactNode;
}

/**
 * What a table shows in place of its rows: a line while the list loads, the failure with its
 * message, or the empty view once it loaded with nothing in it. Null when there are rows to show.
 */
export function list_placeholder(list: ListLoad, { loading, empty }: ListPlaceholderTexts): ReactNode {
  if (list.status === 'loading') return <p className="table-state">{loading}</p>;
  if (list.status === 'failed') {
    return (
      <p className="alert" role="alert">
        {list.message}
      </p>
    );
  }
  return empty;
}

export interface EmptyListProps {
  /** What there is none of yet. */
  title: string;
  /** What to do about it. */
  text: string;
  /** The button that adds the first one; none without both a label and an action. */
  actionLabel?: string;
  onAction?: () => void;
  actionTutorialId?: string;
}

/** The view of a list with nothing in it yet: what is missing, a line on what to add, and the button that adds it. */
export function EmptyList({ title, text, actionLabel, onAction, actionTutorialId }: EmptyListProps) {
  return (
    <div className="table-state empty-records">
      <strong>{title}</strong>
      <p>{text}</p>
      {actionLabel && onAction ? (
        <button type="button" className="button-primary" data-tutorial-id={actionTutorialId} onClick={onAction}>
          {actionLabel}
        </button>
      ) : null}
    </div>
  );
}
