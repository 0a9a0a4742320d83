// The list of approved installers that the download center offers: read from the public site,
// checked rule by rule, and offered only when every rule holds.
import { public_site_origin } from '../../build_config';

export type DownloadPlatform = 'windows' | 'macos' | 'linux';

export interface LegalDocumentRef {
  version: string;
  url: string;
  sha256: string;
}

export interface DownloadArtifact {
  platform: DownloadPlatform;
  label: string;
  filename: string;
  url: string;
  sha256: string;
  bytes: number;
  signed: true;
  cleanInstallTested: true;
}

export interface DownloadManifest {
  schemaVersion: 1;
  product: string;
  approved: true;
  version: string;
  sourceCommit: string;
  publishedAt: string;
  legal: { terms: LegalDocumentRef; privacy: LegalDocumentRef; license: LegalDocumentRef };
  downloads: DownloadArtifact[];
}

export const MANIFEST_PATH = '/downloads/download-manifest.json';
export const NOT_PUBLISHED_MESSAGE = 'Signed Ostrabel downloads are being prepared. Check back soon.';
export const UNAVAILABLE_MESSAGE = 'The Ostrabel download list is temporarily unavailable.';

/** A manifest that could not be offered; `not_published` when there is simply none yet. */
export class DownloadManifestError extends Error {
  readonly not_published: boolean;

  constructor(message: string, not_published = false) {
    super(message);
    this.name = 'DownloadManifestError';
    this.not_published = not_published;
  }
}

const PLATFORMS: readonly string[] = ['windows', 'macos', 'linux'];
const VERSION = /^\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?$/;
const COMMIT = /^[0-9a-f]{40}$/i;
const SHA256 = /^[0-9a-f]{64}$/i;
const BUILD_ARTIFACT_PATH = /\/actions\/(?:runs|artifacts)\//;
const BUILD_ARTIFACT_DOMAIN = 'actions.githubusercontent.com';

const fail = (message: string): never => {
  throw new DownloadManifestError(message);
};
const is_object = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);
const non_blank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

function parsed_url(value: unknown): URL | null {
  if (typeof value !== 'string') return null;
  try {
    return new URL(value);
  } catch {
    return null;
  }
}

function check_legal(value: unknown, name: string): LegalDocumentRef {
  const ref = is_object(value) ? value : {};
  if (!non_blank(ref.version)) fail(`${name} version is missing.`);
  const url = parsed_url(ref.url);
  if (!url) fail(`${name} URL is invalid.`);
  if (url!.protocol !== 'https:') fail(`${name} must use HTTPS.`);
  if (typeof ref.sha256 !== 'string' || !SHA256.test(ref.sha256)) fail(`${name} requires an exact SHA-256 hash.`);
  return { version: ref.version as string, url: ref.url as string, sha256: ref.sha256 as string };
}

function check_artifact(value: unknown, seen: Set<string>): DownloadArtifact {
  const artifact = is_object(value) ? value : {};
  const platform = artifact.platform;
  if (typeof platform !== 'string' || !PLATFORMS.includes(platform) || seen.has(platform))
    fail('Download manifest platforms are invalid or duplicated.');
  seen.add(platform as string);
  if (!non_blank(artifact.label) || !non_blank(artifact.filename)) fail('Download artifact identity is incomplete.');
  const url = parsed_url(artifact.url);
  if (!url) fail('Download artifact URL is invalid.');
  if (url!.protocol !== 'https:') fail('Every installer must use HTTPS.');
  const host = url!.hostname.toLowerCase();
  if (
    url!.username !== '' ||
    url!.password !== '' ||
    (artifact.url as string).includes('?') ||
    (artifact.url as string).includes('#') ||
    BUILD_ARTIFACT_PATH.test(url!.pathname) ||
    host === BUILD_ARTIFACT_DOMAIN ||
    host.endsWith(`.${BUILD_ARTIFACT_DOMAIN}`)
  )
    fail('Every installer requires a permanent public download URL.');
  if (typeof artifact.sha256 !== 'string' || !SHA256.test(artifact.sha256))
    fail('Every installer requires a SHA-256 checksum.');
  if (typeof artifact.bytes !== 'number' || !Number.isFinite(artifact.bytes) || artifact.bytes <= 0)
    fail('Installer size is invalid.');
  if (artifact.signed !== true || artifact.cleanInstallTested !== true)
    fail('Unsigned or untested installers cannot be published.');
  return {
    platform: platform as DownloadPlatform,
    label: artifact.label as string,
    filename: artifact.filename as string,
    url: artifact.url as string,
    sha256: artifact.sha256 as string,
    bytes: artifact.bytes as number,
    signed: true,
    cleanInstallTested: true,
  };
}

/** The manifest, when every rule holds; else fails with the first rule broken. */
export function validate_download_manifest(value: unknown): DownloadManifest {
  if (!is_object(value)) return fail('Download manifest is invalid.');
  if (
    value.schemaVersion !== 1 ||
    !['Ostrabel', 'OstraBel'].includes(value.product as string) ||
    value.approved !== true
  )
    fail('Download manifest is not approved for Ostrabel.');
  if (typeof value.version !== 'string' || !VERSION.test(value.version)) fail('Download manifest version is invalid.');
  if (typeof value.sourceCommit !== 'string' || !COMMIT.test(value.sourceCommit))
    fail('Download manifest source commit is invalid.');
  if (typeof value.publishedAt !== 'string' || Number.isNaN(Date.parse(value.publishedAt)))
    fail('Download manifest publication time is invalid.');
  const legal = is_object(value.legal) ? value.legal : {};
  const checked_legal = {
    terms: check_legal(legal.terms, 'Terms of Service'),
    privacy: check_legal(legal.privacy, 'Privacy Policy'),
    license: check_legal(legal.license, 'Desktop License Agreement'),
  };
  if (!Array.isArray(value.downloads) || value.downloads.length === 0)
    fail('Download manifest contains no installers.');
  const seen = new Set<string>();
  const downloads = (value.downloads as unknown[]).map((artifact) => check_artifact(artifact, seen));
  return {
    schemaVersion: 1,
    product: value.product as string,
    approved: true,
    version: value.version as string,
    sourceCommit: value.sourceCommit as string,
    publishedAt: value.publishedAt as string,
    legal: checked_legal,
    downloads,
  };
}

/** The manifest's address on the public site. */
export function download_manifest_url(): string {
  return public_site_origin() + MANIFEST_PATH;
}

/**
 * Fetches the manifest (never from a cache) and checks it. No manifest yet (404, or an answer
 * that is not JSON) fails as not published; any other failure as unavailable or invalid.
 */
export async function load_download_manifest(address = download_manifest_url()): Promise<DownloadManifest> {
  const url = parsed_url(address);
  if (!url) throw new DownloadManifestError('The Ostrabel download manifest URL is invalid.');
  if (url.protocol !== 'https:') throw new DownloadManifestError('Ostrabel downloads require a secure HTTPS manifest.');
  let response: Response;
  try {
    response = await fetch(url.href, { cache: 'no-store', headers: { Accept: 'application/json' } });
  } catch {
    throw new DownloadManifestError(UNAVAILABLE_MESSAGE);
  }
  const json = (response.headers.get('content-type') ?? '').toLowerCase().includes('application/json');
  if (response.status === 404 || (response.ok && !json)) throw new DownloadManifestError(NOT_PUBLISHED_MESSAGE, true);
  if (!response.ok) throw new DownloadManifestError(UNAVAILABLE_MESSAGE);
  let value: unknown;
  try {
    value = await response.json();
  } catch {
    value = undefined;
  }
  return validate_download_manifest(value);
}
