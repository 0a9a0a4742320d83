import { afterEach, describe, expect, it, vi } from 'vitest';
import { DownloadManifestError, load_download_manifest, validate_download_manifest } from './download_manifest';
import { checksum_line, detect_download_platform, format_megabytes, ordered_artifacts } from './download_platform';

const HASH = 'a'.repeat(64);
const legal = (name: string) => ({ version: '2026-01', url: `https://ostrabel.test/?legal=${name}`, sha256: HASH });
const artifact = (platform = 'windows', changes: Record<string, unknown> = {}) => ({
  platform,
  label: `Ostrabel for ${platform}`,
  filename: `Ostrabel-${platform}.bin`,
  url: `https://ostrabel.test/downloads/1.0.0/Ostrabel-${platform}.bin`,
  sha256: HASH,
  bytes: 1024,
  signed: true,
  cleanInstallTested: true,
  ...changes,
});
const manifest = (changes: Record<string, unknown> = {}) => ({
  schemaVersion: 1,
  product: 'Ostrabel',
  approved: true,
  version: '1.0.0',
  sourceCommit: 'ABCDEF0123456789abcdef0123456789ABCDEF01',
  publishedAt: '2026-11-30T12:00:00Z',
  legal: { terms: legal('terms'), privacy: legal('privacy'), license: legal('license') },
  downloads: [artifact()],
  ...changes,
});

function refusal(value: unknown): string {
  try {
    validate_download_manifest(value);
  } catch (error) {
    expect(error).toBeInstanceOf(DownloadManifestError);
    expect((error as DownloadManifestError).not_published).toBe(false);
    return (error as Error).message;
  }
  return 'accepted';
}

describe('validate_download_manifest', () => {
  it('accepts a complete manifest, in either spelling of the product, with a pre-release version', () => {
    expect(validate_download_manifest(manifest()).downloads).toHaveLength(1);
    expect(validate_download_manifest(manifest({ product: 'OstraBel', version: '1.2.3-rc.1' })).version).toBe(
      '1.2.3-rc.1',
    );
  });

  it.each<[string, unknown, string]>([
    ['not an object', [], 'Download manifest is invalid.'],
    ['another schema', manifest({ schemaVersion: 2 }), 'Download manifest is not approved for Ostrabel.'],
    ['another product', manifest({ product: 'ostrabel' }), 'Download manifest is not approved for Ostrabel.'],
    ['not approved', manifest({ approved: 'yes' }), 'Download manifest is not approved for Ostrabel.'],
    ['a bad version', manifest({ version: '1.0' }), 'Download manifest version is invalid.'],
    ['a short commit', manifest({ sourceCommit: 'abc123' }), 'Download manifest source commit is invalid.'],
    ['an unparsable date', manifest({ publishedAt: 'soon' }), 'Download manifest publication time is invalid.'],
    [
      'terms without a version',
      manifest({ legal: { ...manifest().legal, terms: { ...legal('terms'), version: ' ' } } }),
      'Terms of Service version is missing.',
    ],
    [
      'a privacy policy over http',
      manifest({ legal: { ...manifest().legal, privacy: { ...legal('privacy'), url: 'http://ostrabel.test/p' } } }),
      'Privacy Policy must use HTTPS.',
    ],
    [
      'a licence with a short hash',
      manifest({ legal: { ...manifest().legal, license: { ...legal('license'), sha256: 'abc' } } }),
      'Desktop License Agreement requires an exact SHA-256 hash.',
    ],
    ['no installers', manifest({ downloads: [] }), 'Download manifest contains no installers.'],
    [
      'two installers for Windows',
      manifest({ downloads: [artifact(), artifact()] }),
      'Download manifest platforms are invalid or duplicated.',
    ],
    [
      'an unknown platform',
      manifest({ downloads: [artifact('bsd')] }),
      'Download manifest platforms are invalid or duplicated.',
    ],
    [
      'a blank file name',
      manifest({ downloads: [artifact('windows', { filename: '' })] }),
      'Download artifact identity is incomplete.',
    ],
    [
      'an installer over http',
      manifest({ downloads: [artifact('windows', { url: 'http://ostrabel.test/x.exe' })] }),
      'Every installer must use HTTPS.',
    ],
    [
      'an installer address with a query',
      manifest({ downloads: [artifact('windows', { url: 'https://ostrabel.test/x.exe?v=1' })] }),
      'Every installer requires a permanent public download URL.',
    ],
    [
      'an installer address with a user name',
      manifest({ downloads: [artifact('windows', { url: 'https://me@ostrabel.test/x.exe' })] }),
      'Every installer requires a permanent public download URL.',
    ],
    [
      'a build artefact address',
      manifest({ downloads: [artifact('windows', { url: 'https://github.test/o/r/actions/runs/1/x.exe' })] }),
      'Every installer requires a permanent public download URL.',
    ],
    [
      'a host under the artefact domain',
      manifest({ downloads: [artifact('windows', { url: 'https://pipelines.actions.githubusercontent.com/x.exe' })] }),
      'Every installer requires a permanent public download URL.',
    ],
    [
      'a missing checksum',
      manifest({ downloads: [artifact('windows', { sha256: '' })] }),
      'Every installer requires a SHA-256 checksum.',
    ],
    ['a size of 0', manifest({ downloads: [artifact('windows', { bytes: 0 })] }), 'Installer size is invalid.'],
    [
      'an unsigned installer',
      manifest({ downloads: [artifact('windows', { signed: false })] }),
      'Unsigned or untested installers cannot be published.',
    ],
    [
      'an installer not tested on a clean machine',
      manifest({ downloads: [artifact('windows', { cleanInstallTested: undefined })] }),
      'Unsigned or untested installers cannot be published.',
    ],
  ])('refuses %s', (_name, value, message) => {
    expect(refusal(value)).toBe(message);
  });
});

describe('load_download_manifest', () => {
  afterEach(() => vi.unstubAllGlobals());

  const answer = (status: number, type: string, body: string) =>
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(body, { status, headers: { 'content-type': type } })),
    );

  async function failure(address = 'https://ostrabel.test/downloads/download-manifest.json') {
    try {
      await load_download_manifest(address);
    } catch (error) {
      return { message: (error as Error).message, not_published: (error as DownloadManifestError).not_published };
    }
    return null;
  }

  it.each([
    ['a 404', 404, 'application/json', '{}', true, 'Signed Ostrabel downloads are being prepared. Check back soon.'],
    [
      'an HTML page',
      200,
      'text/html',
      '<html></html>',
      true,
      'Signed Ostrabel downloads are being prepared. Check back soon.',
    ],
    ['a server error', 503, 'application/json', '{}', false, 'The Ostrabel download list is temporarily unavailable.'],
    [
      'an invalid manifest',
      200,
      'application/json',
      '{"schemaVersion":1}',
      false,
      'Download manifest is not approved for Ostrabel.',
    ],
  ])(
    'after %s fails, as not published only when there is none',
    async (_name, status, type, body, not_published, message) => {
      answer(status, type, body);
      expect(await failure()).toEqual({ message, not_published });
    },
  );

  it('refuses an address that is not https, and one that does not parse, before fetching', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    expect((await failure('http://ostrabel.test/m.json'))?.message).toBe(
      'Ostrabel downloads require a secure HTTPS manifest.',
    );
    expect((await failure('not an address'))?.message).toBe('The Ostrabel download manifest URL is invalid.');
    expect(fetch).not.toHaveBeenCalled();
  });

  it('reads a valid manifest fetched without the cache', async () => {
    const fetch = vi.fn(
      async (_url: string, _init?: RequestInit) =>
        new Response(JSON.stringify(manifest()), {
          status: 200,
          headers: { 'content-type': 'application/json; charset=utf-8' },
        }),
    );
    vi.stubGlobal('fetch', fetch);
    expect((await load_download_manifest('https://ostrabel.test/m.json')).version).toBe('1.0.0');
    expect(fetch.mock.calls[0]?.[1]?.cache).toBe('no-store');
  });
});

describe('download platforms', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'linux'],
    ['Mozilla/5.0 (Linux; Android 14)', null],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', null],
    ['Mozilla/5.0 (Windows Phone 10.0)', null],
    ['curl/8.0', null],
  ])('%s is %s', (agent, platform) => {
    expect(detect_download_platform(agent)).toBe(platform);
  });

  it.each([
    [10_485_760, '10 MB'],
    [1_572_864, '1.5 MB'],
    [10_380_902, '9.9 MB'],
    [52_428_800, '50 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(format_megabytes(bytes)).toBe(text);
  });

  it('puts this device first and the others by platform name; with no device, all by name', () => {
    const artifacts = ['windows', 'linux', 'macos'].map((platform) => artifact(platform)) as never[];
    const order = (platform: 'linux' | 'macos' | null) =>
      ordered_artifacts(artifacts, platform).map((a) => (a as { platform: string }).platform);
    expect(order('macos')).toEqual(['macos', 'linux', 'windows']);
    expect(order(null)).toEqual(['linux', 'macos', 'windows']);
  });

  it('copies the checksum, two spaces and the file name', () => {
    expect(checksum_line({ sha256: HASH, filename: 'Setup.exe' })).toBe(`${HASH}  Setup.exe`);
  });
});
