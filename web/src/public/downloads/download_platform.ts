// Which installer suits this device, and sizes as people read them.
import type { DownloadArtifact, DownloadPlatform } from './download_manifest';

/** The platform of a user agent; nothing for phones and tablets, or anything unknown. */
export function detect_download_platform(user_agent: string): DownloadPlatform | null {
  const agent = user_agent.toLowerCase();
  if (['android', 'iphone', 'ipad', 'ipod', 'windows phone'].some((mobile) => agent.includes(mobile))) return null;
  if (agent.includes('windows')) return 'windows';
  if (agent.includes('macintosh') || agent.includes('mac os')) return 'macos';
  if (agent.includes('linux')) return 'linux';
  return null;
}

/** Whole megabytes from 10 upward, else one decimal: "10 MB", "1.5 MB". */
export function format_megabytes(bytes: number): string {
  const megabytes = bytes / 1_048_576;
  return `${megabytes >= 10 ? Math.round(megabytes) : megabytes.toFixed(1)} MB`;
}

/** This device's installer first, the others by platform name. */
export function ordered_artifacts(
  artifacts: readonly DownloadArtifact[],
  platform: DownloadPlatform | null,
): DownloadArtifact[] {
  return [...artifacts].sort((a, b) => {
    if (a.platform === platform) return -1;
    if (b.platform === platform) return 1;
    return a.platform < b.platform ? -1 : a.platform > b.platform ? 1 : 0;
  });
}

const PLATFORM_ICONS: Record<DownloadPlatform, string> = { windows: '⊞', macos: '●', linux: '◆' };

export function platform_icon(platform: DownloadPlatform): string {
  return PLATFORM_ICONS[platform];
}

/** The line "Copy checksum" copies: the checksum, two spaces and the file name. */
export function checksum_line(artifact: Pick<DownloadArtifact, 'sha256' | 'filename'>): string {
  return `${artifact.sha256}  ${artifact.filename}`;
}
