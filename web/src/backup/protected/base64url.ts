// Base64url without padding: the alphabet A–Z, a–z, 0–9, "-" and "_", as keys and envelopes
// write their bytes.

interface Base64Capable {
  toBase64?: (options: { alphabet: 'base64url'; omitPadding: boolean }) => string;
}
interface Base64Constructor {
  fromBase64?: (text: string, options: { alphabet: 'base64url' }) => Uint8Array;
}

const BASE64URL_TEXT = /^[A-Za-z0-9_-]*$/;

/** The bytes as unpadded base64url text. */
export function to_base64url(bytes: Uint8Array): string {
  const native = (bytes as Base64Capable).toBase64;
  if (native) return native.call(bytes, { alphabet: 'base64url', omitPadding: true });
  let binary = '';
  const chunk = 0x8000;
  for (let start = 0; start < bytes.length; start += chunk) {
    binary += String.fromCharCode(...bytes.subarray(start, start + chunk));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The bytes of base64url text, padded as needed; throws on text that is not base64url. */
export function from_base64url(text: string): Uint8Array {
  if (!BASE64URL_TEXT.test(text) || text.length % 4 === 1) throw new Error('The text is not base64url.');
  const native = (Uint8Array as Base64Constructor).fromBase64;
  if (native) return native(text, { alphabet: 'base64url' });
  const padded = text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
