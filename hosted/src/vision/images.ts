// Which picture a photo's bytes hold, read from their first bytes (never from the name or the
// type the browser claims): JPEG, PNG or WebP, else none.
export type PhotoType = 'image/jpeg' | 'image/png' | 'image/webp';

/** The largest photo stored: the page sends at most 1600 px JPEGs, far below it. */
export const MAX_PHOTO_BYTES = 5 * 1024 * 1024;

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function photo_type(bytes: Buffer): PhotoType | null {
  if (bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (bytes.length >= 8 && bytes.subarray(0, 8).equals(PNG_SIGNATURE)) return 'image/png';
  if (bytes.length >= 12 && bytes.toString('latin1', 0, 4) === 'RIFF' && bytes.toString('latin1', 8, 12) === 'WEBP')
    return 'image/webp';
  return null;
}
