import './ui.css';
export interface PageHeaderProps {
  eyebrow: string;
  title: string;
  subtitle?: string;
  actionLabel?: string;
  actionTutorialId?: string;
  onAction?: () => void;
}

/** The header of every page: eyebrow, the page's main heading, subtitle and an optional primary action. */
export function PageHeader({ eyebrow, title, subtitle, actionLabel, actionTutorialId, onAction }: PageHeaderProps) {
  return (
    <header className="page-header">
      <div>
        <p className="eyebrow">{eyebrow}</p>
        <h1>{title}</h1>
        {subtitle ? <p className="page-subtitle">{subtitle}</p> : null}
      </div>
      {actionLabel ? (
        <button type="button" className="button-primary" data-tutorial-id={actionTutorialId} onClick={onAction}>
          {actionLabel}
        </button>
      ) : null}
    </header>
  );
}
