// Headers every answer carries: what a browser may do with it (no sniffing of types, no framing,
// no content of its own for API answers) and which site origins may read it across origins.
// Only the configured site origins are answered; there is no wildcard and no private-network
// grant.

/** Headers of every answer; the served page replaces the content-security policy with its own. */
export const SECURITY_HEADERS: Readonly<Record<string, string>> = {
  'X-Content-Type-Options': 'nosniff',
  'Content-Security-Policy': "default-src 'none'; frame-ancestors 'none'",
};

export const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE, OPTIONS';
export const ALLOWED_HEADERS = 'apikey, authorization, content-type, prefer, x-client-info';

/** The origins (scheme, host and port) of a list of site addresses. */
export function origins_of(urls: string[]): Set<string> {
  const origins = new Set<string>();
  for (const url of urls) {
    try {
      origins.add(new URL(url).origin);
    } catch {
      // not an address: no origin
    }
  }
  return origins;
}

/** Cross-origin headers of an answer to a request from `origin`. */
export function cors_headers(origin: string, allowed: ReadonlySet<string>): Record<string, string> {
  if (!allowed.has(origin)) return { Vary: 'Origin' };
  return { 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': 'Content-Range', Vary: 'Origin' };
}

/** Headers of the answer to a preflight request. */
export function preflight_headers(origin: string, allowed: ReadonlySet<string>): Record<string, string> {
  const headers = cors_headers(origin, allowed);
  if (!('Access-Control-Allow-Origin' in headers)) return headers;
  return {
    ...headers,
    'Access-Control-Allow-Methods': ALLOWED_METHODS,
    'Access-Control-Allow-Headers': ALLOWED_HEADERS,
    'Access-Control-Max-Age': '600',
  };
}
