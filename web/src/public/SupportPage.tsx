// The public support page (`?view=support`).
export function SupportPage() {
  return <main id="main-content" className="support-page" />;
}
