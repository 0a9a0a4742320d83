// Shown while the private application's files load. The page's main landmark holds the
// announced loading state, so the skip link still finds its target.
export function StartingState() {
  return (
    <main id="main-content">
      <div className="centered-state" role="status" aria-live="polite">
        <h1>Starting Ostrabel…</h1>
        <p>Loading your business workspace.</p>
      </div>
    </main>
  );
}
