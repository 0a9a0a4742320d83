import type { TableColumn } from './VirtualTable';

/** One button of a table row. */
export interface RowAction {
  label: string;
  onClick: () => void;
  /** How the button looks: a quiet one by default, the row's main step, or one that removes. */
  tone?: 'ghost' | 'primary' | 'danger';
  disabled?: boolean;
  /** Says why the button is off, or what it does. */
  title?: string;
  ariaLabel?: string;
  tutorialId?: string;
  /** Tells two buttons apart when they share a label; the label by default. */
  key?: string;
}

/** A row's action button. */
export function RowActionButton({ action }: { action: RowAction }) {
  return (
    <button
      type="button"
      className={`button-${action.tone ?? 'ghost'}`}
      aria-label={action.ariaLabel}
      data-tutorial-id={action.tutorialId}
      disabled={action.disabled}
      title={action.title}
      onClick={action.onClick}
    >
      {action.label}
    </button>
  );
}

/** A row's buttons, in the order given; an entry left out (null or false) is not shown. */
export function RowActions({ actions }: { actions: readonly (RowAction | null | false)[] }) {
  return (
    <div>
      {actions.map((action) => (action ? <RowActionButton key={action.key ?? action.label} action={action} /> : null))}
    </div>
  );
}

/** The last column of a list: each row's buttons, kept in view at the right while the table scrolls sideways. */
export function actions_column<Row>(
  actions: (row: Row) => readonly (RowAction | null | false)[],
  width?: number,
): TableColumn<Row> {
  return {
    key: 'actions',
    label: 'Actions',
    width,
    className: 'row-actions',
    render: (row) => <RowActions actions={actions(row)} />,
  };
}
