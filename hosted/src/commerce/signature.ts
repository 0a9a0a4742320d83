// The signature of a payment provider's message: HMAC-SHA256 with the shared secret over the
// sending time (whole seconds) and the body, sent as "t=<seconds>,v1=<hex>".
import { createHmac, timingSafeEqual } from 'node:crypto';

export const SIGNATURE_HEADER = 'ostrabel-signature';
/** How far a signed message's time may lie from the receiver's clock. */
export const SIGNATURE_TOLERANCE_S = 300;

function digest(secret: Buffer, time_s: number, body: string): Buffer {
  return createHmac('sha256', secret).update(`${time_s}.${body}`, 'utf8').digest();
}

export function sign(secret: Buffer, body: string, time_s: number): string {
  return `t=${time_s},v1=${digest(secret, time_s, body).toString('hex')}`;
}

/** Whether the header signs this body with the secret, at a time near `now_s`. */
export function signature_holds(secret: Buffer, header: string, body: string, now_s: number): boolean {
  const match = /^t=(\d{1,12}),v1=([0-9a-f]{64})$/.exec(header.trim());
  if (!match) return false;
  const time_s = Number(match[1]);
  if (Math.abs(now_s - time_s) > SIGNATURE_TOLERANCE_S) return false;
  return timingSafeEqual(Buffer.from(match[2], 'hex'), digest(secret, time_s, body));
}
