// The SHA-256 of a photo's bytes as lower-case hex: how a photo that already reached the
// service is recognised on retry.

export async function photo_digest(blob: Blob): Promise<string> {
  const bytes = await blob.arrayBuffer();
  const hash = await crypto.subtle.digest('SHA-256', new Uint8Array(bytes));
  return Array.from(new Uint8Array(hash), (byte) => byte.toString(16).padStart(2, '0')).join('');
}
