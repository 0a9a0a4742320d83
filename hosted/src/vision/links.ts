// Short-lived signed links to report photos. A link names the photo and the second it expires,
// signed with HMAC-SHA-256 under the gateway's link secret; a browser shows the picture from it
// without the caller's token, and nobody can widen its life or point it at another photo.
import { createHmac, timingSafeEqual } from 'node:crypto';

/** How long a photo link works. */
export const PHOTO_LINK_LIFETIME_S = 10 * 60;

export const LINK_EXPIRED = 'This photo link expired. Reload the saved report to refresh it.';
export const LINK_INVALID = 'This photo link is not valid.';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

function signature(secret: Buffer, photo_id: string, expires_s: number): string {
  return createHmac('sha256', secret).update(`photo:${photo_id}:${expires_s}`).digest('hex');
}

/** The query of a link to the photo, valid for PHOTO_LINK_LIFETIME_S from now. */
export function photo_link_query(secret: Buffer, photo_id: string, now_ms: number): string {
  const expires = Math.floor(now_ms / 1000) + PHOTO_LINK_LIFETIME_S;
  const query = new URLSearchParams({
    photo: photo_id,
    expires: String(expires),
    signature: signature(secret, photo_id, expires),
  });
  return query.toString();
}

export type LinkCheck = { ok: true; photo_id: string } | { ok: false; expired: boolean };

/** Checks a link's query: its signature first (a forged link learns nothing), then its time. */
export function check_photo_link(secret: Buffer, params: URLSearchParams, now_ms: number): LinkCheck {
  const photo_id = params.get('photo') ?? '';
  const expires_text = params.get('expires') ?? '';
  const given = params.get('signature') ?? '';
  if (!UUID.test(photo_id) || !/^\d{1,12}$/.test(expires_text) || !/^[0-9a-f]{64}$/.test(given))
    return { ok: false, expired: false };
  const expires = Number(expires_text);
  const expected = Buffer.from(signature(secret, photo_id, expires), 'hex');
  if (!timingSafeEqual(expected, Buffer.from(given, 'hex'))) return { ok: false, expired: false };
  if (now_ms >= expires * 1000) return { ok: false, expired: true };
  return { ok: true, photo_id };
}
