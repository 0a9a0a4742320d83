// Outside the desktop program: a way to the desktop installers, which the public site's
// download center offers (the landing page opens it for `?download=1`).

export const DOWNLOAD_CENTER_ADDRESS = '/?download=1';

export function DesktopAppDownloadCard({
  onOpen = () => window.location.assign(DOWNLOAD_CENTER_ADDRESS),
}: {
  onOpen?: () => void;
}) {
  return (
    <aside className="desktop-download-card" aria-label="Ostrabel desktop app">
      <strong>Ostrabel desktop app</strong>
      <button type="button" className="button-ghost" onClick={onOpen}>
        Download Ostrabel
      </button>
    </aside>
  );
}
