const STEPS: readonly [string, string][] = [
  ['Create', 'Name the business and choose its industry.'],
  ['Unlock', 'The right business tools become available instantly.'],
  ['Operate', 'Add customers, leads, invoices, tasks, and workflows.'],
];

/** The home page's welcome while the installation holds no business. */
export function FirstRunPanel({ onCreate }: { onCreate: () => void }) {
  return (
    <section className="first-run-panel card">
      <div>
        <p className="eyebrow">FIRST-TIME SETUP</p>
        <h2>One business unlocks the whole workspace.</h2>
        <p className="muted">
          Pick the industry, name the business, and Ostrabel opens the matching contacts, pipeline, finance, documents,
          workflows, and reporting tools automatically.
        </p>
        <button type="button" className="button-primary" onClick={onCreate}>
          Create my first business
        </button>
      </div>
      <ol className="first-run-steps">
        {STEPS.map(([title, text]) => (
          <li key={title}>
            <strong>{title}</strong>
            <span>{text}</span>
          </li>
        ))}
      </ol>
    </section>
  );
}
