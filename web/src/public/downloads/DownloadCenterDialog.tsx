// The download center: the approved, signed installers of the current release with their
// checksums; without a published release, the Windows pilot beta; after any other failure,
// nothing to install.
import { useEffect, useLayoutEffect, useState } from 'react';
import { Modal } from '../../ui/Modal';
import { Icon } from '../Icon';
import { beta_exe, beta_msi, BETA_VERSION } from './beta_installers';
import {
  DownloadManifestError,
  load_download_manifest,
  type DownloadArtifact,
  type DownloadManifest,
} from './download_manifest';
import {
  checksum_line,
  detect_download_platform,
  format_megabytes,
  ordered_artifacts,
  platform_icon,
} from './download_platform';

type Load =
  | { state: 'loading' }
  | { state: 'ready'; manifest: DownloadManifest }
  | { state: 'failed'; message: string; not_published: boolean };

const PLATFORM_NAMES = { windows: 'Windows', macos: 'macOS', linux: 'Linux' } as const;

// While the dialog is open the page behind does not scroll; its scroll position comes back after.
function useLockedPageScroll(): void {
  useLayoutEffect(() => {
    const { scrollX, scrollY } = window;
    const overflow = document.documentElement.style.overflow;
    document.documentElement.style.overflow = 'hidden';
    return () => {
      document.documentElement.style.overflow = overflow;
      window.scrollTo(scrollX, scrollY);
    };
  }, []);
}

function ArtifactCard({ artifact, this_device }: { artifact: DownloadArtifact; this_device: boolean }) {
  const [copied, setCopied] = useState('');
  const copy = async () => {
    const line = checksum_line(artifact);
    try {
      await navigator.clipboard.writeText(line);
      setCopied(`${artifact.label} checksum copied.`);
    } catch {
      setCopied(line);
    }
  };
  return (
    <li className="download-card">
      <p className="eyebrow">{this_device ? 'THIS DEVICE' : PLATFORM_NAMES[artifact.platform]}</p>
      <h3>
        <span aria-hidden="true">{platform_icon(artifact.platform)}</span> {artifact.label}
      </h3>
      <p className="muted">
        {artifact.filename} · {format_megabytes(artifact.bytes)}
      </p>
      <ul className="download-checks">
        <li>✓ Signed</li>
        <li>✓ Clean-install tested</li>
        <li>✓ SHA-256</li>
      </ul>
      <code className="download-checksum">{artifact.sha256}</code>
      <div className="button-row">
        <a className="button-primary" href={artifact.url}>
          Download
        </a>
        <button type="button" className="button-ghost" onClick={() => void copy()}>
          Copy checksum
        </button>
      </div>
      {copied ? (
        <p className="status-text" role="status">
          {copied}
        </p>
      ) : null}
    </li>
  );
}

function Release({ manifest }: { manifest: DownloadManifest }) {
  const platform = detect_download_platform(navigator.userAgent);
  const published = new Date(manifest.publishedAt).toLocaleDateString();
  return (
    <>
      <dl className="download-facts">
        <div>
          <dt>Release</dt>
          <dd>Ostrabel {manifest.version}</dd>
        </div>
        <div>
          <dt>Published</dt>
          <dd>{published}</dd>
        </div>
        <div>
          <dt>Source</dt>
          <dd>{manifest.sourceCommit.slice(0, 10)}</dd>
        </div>
        <div>
          <dt>Protection</dt>
          <dd>Signed + checksum-pinned</dd>
        </div>
      </dl>
      <p className="download-documents">
        Release documents:{' '}
        <a href={manifest.legal.terms.url} target="_blank" rel="noopener noreferrer">
          Terms {manifest.legal.terms.version}
        </a>
        {' · '}
        <a href={manifest.legal.privacy.url} target="_blank" rel="noopener noreferrer">
          Privacy {manifest.legal.privacy.version}
        </a>
        {' · '}
        <a href={manifest.legal.license.url} target="_blank" rel="noopener noreferrer">
          Desktop License {manifest.legal.license.version}
        </a>
      </p>
      <ul className="download-cards">
        {ordered_artifacts(manifest.downloads, platform).map((artifact) => (
          <ArtifactCard key={artifact.platform} artifact={artifact} this_device={artifact.platform === platform} />
        ))}
      </ul>
    </>
  );
}

function NoRelease({ message, not_published }: { message: string; not_published: boolean }) {
  return (
    <div className="download-pending">
      <h3>Signed downloads are being prepared</h3>
      <p role="status">{message || 'Ostrabel will open downloads after every installer passes release approval.'}</p>
      {not_published ? (
        <>
          <p>
            The signed public release is still being prepared. Approved pilot customers can use the verified unsigned
            Windows beta below while publisher signing is completed.
          </p>
          <section className="download-card" aria-labelledby="beta-heading">
            <p className="eyebrow">WINDOWS PILOT</p>
            <h3 id="beta-heading">Ostrabel Beta {BETA_VERSION}</h3>
            <p className="alert alert-warning">
              This installer is not signed yet, so Windows may warn about an unknown publisher. Install it only when you
              downloaded it directly from this web site.
            </p>
            <div className="button-row">
              <a className="button-primary" href={beta_exe.href}>
                Download Windows beta
              </a>
              <a className="button-ghost" href={beta_msi.href}>
                MSI for administrators
              </a>
            </div>
            <details>
              <summary>Verify SHA-256 checksums</summary>
              <p>
                <code>EXE: {beta_exe.sha256}</code>
              </p>
              <p>
                <code>MSI: {beta_msi.sha256}</code>
              </p>
            </details>
          </section>
        </>
      ) : null}
      <p>
        <a href="/?view=signin">Already have an account? Sign in</a>
      </p>
    </div>
  );
}

export function DownloadCenterDialog({ onClose }: { onClose: () => void }) {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  useLockedPageScroll();

  useEffect(() => {
    let live = true;
    load_download_manifest()
      .then((manifest) => {
        if (live) setLoad({ state: 'ready', manifest });
      })
      .catch((error: unknown) => {
        if (!live) return;
        setLoad({
          state: 'failed',
          message: error instanceof Error ? error.message : '',
          not_published: error instanceof DownloadManifestError && error.not_published,
        });
      });
    return () => {
      live = false;
    };
  }, []);

  return (
    <Modal
      title="Install Ostrabel"
      eyebrow="OSTRABEL DOWNLOAD CENTER"
      ariaLabel="Ostrabel Download Center"
      subtitle="Production releases stay signed and approval-gated. Pilot builds are clearly labeled."
      closeLabel="Close Download Center"
      cardClassName="download-center"
      onClose={onClose}
    >
      {load.state === 'loading' ? (
        <div className="download-loading" role="status">
          <Icon name="check" />
          <strong>Checking approved installers…</strong>
          <span className="muted">Verifying release metadata before showing download links.</span>
        </div>
      ) : load.state === 'ready' ? (
        <Release manifest={load.manifest} />
      ) : (
        <NoRelease message={load.message} not_published={load.not_published} />
      )}
      <footer className="download-footer">
        <p className="muted">Never install Ostrabel from an unverified third-party link.</p>
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
      </footer>
    </Modal>
  );
}
