// Shown while the private application's files load.
export function StartingState() {
  return (
    <main id="main-content" className="centered-state" role="status" aria-live="polite">
      <h1>Starting Ostrabel…</h1>
      <p>Loading your business workspace.</p>
    </main>
  );
}
