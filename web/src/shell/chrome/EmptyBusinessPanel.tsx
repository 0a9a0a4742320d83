import './chrome.css';
/** Shown where a page needs a business and none exists yet. */
export function EmptyBusinessPanel({ onAdd }: { onAdd: () => void }) {
  return (
    <section className="empty-business-panel panel">
      <span className="empty-mark" aria-hidden="true">
        +
      </span>
      <h2>No business workspace yet</h2>
      <p>Create one workspace and the business tools in the sidebar will unlock automatically.</p>
      <button type="button" className="button-primary" onClick={onAdd}>
        + Create business
      </button>
    </section>
  );
}
