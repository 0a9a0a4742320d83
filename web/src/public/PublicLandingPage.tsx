// The public web site's landing page.
export function PublicLandingPage() {
  return (
    <main id="main-content" className="public-landing">
      <h1>Ostrabel</h1>
    </main>
  );
}
