// HS256 JSON Web Tokens, signed with the gateway's secret of this run.
import { createHmac, timingSafeEqual } from 'node:crypto';
import { ApiError } from '../errors.js';

export interface AccessClaims {
  sub: string;
  email: string;
  role: 'authenticated';
  aud: 'authenticated';
  session_id: string;
  iat: number;
  exp: number;
  app_metadata: Record<string, unknown>;
  user_metadata: Record<string, unknown>;
}

const HEADER = Buffer.from(JSON.stringify({ alg: 'HS256', typ: 'JWT' })).toString('base64url');

export function sign_jwt(claims: AccessClaims, secret: Buffer): string {
  const payload = Buffer.from(JSON.stringify(claims)).toString('base64url');
  const signature = createHmac('sha256', secret).update(`${HEADER}.${payload}`).digest('base64url');
  return `${HEADER}.${payload}.${signature}`;
}

/** Leeway for the clocks of the machines that issue and check a token. */
export const CLOCK_LEEWAY_S = 30;

function invalid(message = 'The sign-in token is not valid. Sign in again.'): ApiError {
  return new ApiError(401, 'PGRST301', message);
}

/**
 * The claims of a token this gateway signed, or a 401: PGRST301 for a token that is malformed,
 * forged or expired, PGRST303 for one issued in the future (a clock ahead of ours).
 */
export function verify_jwt(token: string, secret: Buffer, now_s: number): AccessClaims {
  const parts = token.split('.');
  if (parts.length !== 3 || parts.some((part) => !/^[A-Za-z0-9_-]+$/.test(part))) throw invalid();
  const [header, payload, signature] = parts;
  const expected = createHmac('sha256', secret).update(`${header}.${payload}`).digest();
  const given = Buffer.from(signature, 'base64url');
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) throw invalid();
  let parsed: unknown;
  try {
    const head = JSON.parse(Buffer.from(header, 'base64url').toString('utf8')) as { alg?: unknown };
    if (head.alg !== 'HS256') throw invalid();
    parsed = JSON.parse(Buffer.from(payload, 'base64url').toString('utf8'));
  } catch (error) {
    throw error instanceof ApiError ? error : invalid();
  }
  const claims = parsed as Partial<AccessClaims>;
  if (
    typeof claims.sub !== 'string' ||
    typeof claims.session_id !== 'string' ||
    typeof claims.iat !== 'number' ||
    typeof claims.exp !== 'number' ||
    claims.role !== 'authenticated'
  ) {
    throw invalid();
  }
  if (claims.iat > now_s + CLOCK_LEEWAY_S) throw new ApiError(401, 'PGRST303', 'JWT issued at future');
  if (claims.exp <= now_s) throw invalid('JWT expired');
  return claims as AccessClaims;
}
