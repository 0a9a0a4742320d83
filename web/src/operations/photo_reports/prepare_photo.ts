// Turns a chosen or captured picture into the JPEG that is uploaded: at most 1600 pixels on
// the longer side, drawn on white, at quality 0.86, never above 5 MiB. Decoding and encoding
// are handed in, so the rules are tested without a browser's canvas.

export const PHOTO_TYPES: readonly string[] = ['image/jpeg', 'image/png', 'image/webp'];
export const MAX_SOURCE_BYTES = 25 * 1024 * 1024;
export const MAX_PREPARED_BYTES = 5 * 1024 * 1024;
export const MAX_PHOTO_SIDE = 1600;
export const JPEG_QUALITY = 0.86;
export const PREPARED_PHOTO_NAME = 'visit-photo.jpg';

export const WRONG_TYPE_MESSAGE = 'Choose a JPEG, PNG, or WebP photo. Convert HEIC photos to JPEG first.';
export const TOO_LARGE_MESSAGE = 'Choose a photo smaller than 25 MB.';
export const NO_SURFACE_MESSAGE = 'This browser could not prepare the photo.';
export const ENCODE_FAILED_MESSAGE = 'Could not prepare the photo.';
export const STILL_TOO_LARGE_MESSAGE = 'The photo is still too large. Choose a smaller image.';

/** A decoded picture the encoder can draw. */
export interface DecodedPicture {
  width: number;
  height: number;
  /** Frees what decoding held. */
  close?: () => void;
}

export interface PhotoCodec {
  decode: (file: Blob) => Promise<DecodedPicture>;
  /**
   * Draws the picture at the size on white and encodes it as JPEG; answers null when there is
   * no drawing surface, throws or answers an empty result when encoding fails.
   */
  encode: (
    picture: DecodedPicture,
    width: number,
    height: number,
    quality: number,
  ) => Promise<Blob | null | 'no-surface'>;
}

/** The size a picture is sent at: scaled down to 1600 px on the longer side, never up, at least 1 px. */
export function prepared_size(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_PHOTO_SIDE / Math.max(width, height, 1));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** The refusal of a file before it is decoded, or "". */
export function photo_file_problem(file: Blob): string {
  if (!PHOTO_TYPES.includes(file.type)) return WRONG_TYPE_MESSAGE;
  if (file.size <= 0 || file.size > MAX_SOURCE_BYTES) return TOO_LARGE_MESSAGE;
  return '';
}

let default_codec: PhotoCodec | null = null;

/** Replaces the codec used when none is given (tests without a canvas); null restores the browser's. */
export function set_photo_codec(codec: PhotoCodec | null): void {
  default_codec = codec;
}

export async function prepare_photo(
  file: Blob,
  codec: PhotoCodec = default_codec ?? browser_photo_codec,
): Promise<File> {
  const problem = photo_file_problem(file);
  if (problem) throw new Error(problem);
  let picture: DecodedPicture;
  try {
    picture = await codec.decode(file);
  } catch {
    throw new Error(ENCODE_FAILED_MESSAGE);
  }
  let encoded: Blob | null | 'no-surface';
  try {
    const size = prepared_size(picture.width, picture.height);
    encoded = await codec.encode(picture, size.width, size.height, JPEG_QUALITY);
  } catch {
    encoded = null;
  } finally {
    picture.close?.();
  }
  if (encoded === 'no-surface') throw new Error(NO_SURFACE_MESSAGE);
  if (encoded === null || encoded.size === 0) throw new Error(ENCODE_FAILED_MESSAGE);
  if (encoded.size > MAX_PREPARED_BYTES) throw new Error(STILL_TOO_LARGE_MESSAGE);
  return new File([encoded], PREPARED_PHOTO_NAME, { type: 'image/jpeg' });
}

interface BitmapPicture extends DecodedPicture {
  source: CanvasImageSource;
}

/** The browser's decoder and canvas. */
export const browser_photo_codec: PhotoCodec = {
  async decode(file) {
    const bitmap = await createImageBitmap(file);
    const picture: BitmapPicture = {
      width: bitmap.width,
      height: bitmap.height,
      source: bitmap,
      close: () => bitmap.close(),
    };
    return picture;
  },
  async encode(picture, width, height, quality) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) return 'no-surface';
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    context.drawImage((picture as BitmapPicture).source, 0, 0, width, height);
    return new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/jpeg', quality));
  },
};
