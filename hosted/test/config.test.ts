// The settings `serve` and `migrate` take from the environment.
import { describe, expect, it } from 'vitest';
import { SettingError, serve_settings } from '../src/config.js';

const SECRET = 'a-signing-secret-of-at-least-32-characters';

describe('serve settings', () => {
  it('take the database by URL, or by name in the local cluster, else a database of the run', () => {
    expect(serve_settings({ OSTRABEL_DATABASE_URL: 'postgres://gw:pw@db.internal/ostrabel' }).database).toEqual({
      url: 'postgres://gw:pw@db.internal/ostrabel',
    });
    expect(serve_settings({ OSTRABEL_DATABASE: 'ostrabel_live', OSTRABEL_PG_HOST: '/tmp/pg' }).database).toEqual({
      database: 'ostrabel_live',
    });
    expect(serve_settings({}).database).toEqual({ throwaway: true });
  });

  it('take the card payment provider only with its secret, and none without either', () => {
    const settings = serve_settings({
      OSTRABEL_PAYMENTS_URL: ' https://pay.example.com:8443/api ',
      OSTRABEL_PAYMENTS_SECRET: SECRET,
    });
    expect(settings.payments?.url).toBe('https://pay.example.com:8443');
    expect(settings.payments?.pages_url).toBeUndefined();
    const pages = serve_settings({
      OSTRABEL_PAYMENTS_URL: 'https://api.pay.example.com',
      OSTRABEL_PAYMENTS_PAGES_URL: 'https://checkout.pay.example.com/',
      OSTRABEL_PAYMENTS_SECRET: SECRET,
    });
    expect(pages.payments?.pages_url).toBe('https://checkout.pay.example.com');
    expect(settings.payments?.secret.toString()).toBe(SECRET);
    expect(serve_settings({}).payments).toBeUndefined();
  });

  it('take the signing secret and the numbers of the gateway', () => {
    const settings = serve_settings({
      OSTRABEL_JWT_SECRET: SECRET,
      OSTRABEL_PASSWORD_COST: '10',
      OSTRABEL_POOL_SIZE: '24',
      OSTRABEL_STATEMENT_TIMEOUT_MS: '15000',
      OSTRABEL_TRUSTED_PROXIES: '10.0.0.5, 10.0.0.6',
      OSTRABEL_PROFILE_EMAIL_DOMAIN: ' Profiles.Example.invalid ',
    });
    expect(settings.jwt_secret?.toString()).toBe(SECRET);
    expect([settings.password_cost, settings.pool_size, settings.statement_timeout_ms]).toEqual([10, 24, 15000]);
    expect(settings.trusted_proxies).toEqual(['10.0.0.5', '10.0.0.6']);
    expect(settings.profile_email_domain).toBe('profiles.example.invalid');
  });

  it('take the photo link secret and a drafter on this machine only', () => {
    const settings = serve_settings({
      OSTRABEL_PHOTO_LINK_SECRET: SECRET,
      OSTRABEL_VISION_DRAFTER_URL: ' http://127.0.0.1:9123/ ',
    });
    expect(settings.photo_link_secret?.toString()).toBe(SECRET);
    expect(settings.vision_drafter_url).toBe('http://127.0.0.1:9123/');
    expect(serve_settings({ OSTRABEL_VISION_DRAFTER_URL: 'http://localhost:9/' }).vision_drafter_url).toBe(
      'http://localhost:9/',
    );
    expect(serve_settings({})).not.toHaveProperty('vision_drafter_url');
  });

  it.each([
    [
      { OSTRABEL_DATABASE_URL: 'postgres://a/b', OSTRABEL_DATABASE: 'b' },
      'Set OSTRABEL_DATABASE_URL or OSTRABEL_DATABASE, not both.',
    ],
    [{ OSTRABEL_DATABASE_URL: 'mysql://a/b' }, 'OSTRABEL_DATABASE_URL must start with postgres:// or postgresql://.'],
    [
      { OSTRABEL_DATABASE: 'Live-DB', OSTRABEL_PG_HOST: '/tmp/pg' },
      'OSTRABEL_DATABASE must be a lower-case name of letters, digits and underscores.',
    ],
    [
      { OSTRABEL_DATABASE: 'live' },
      'OSTRABEL_DATABASE names a database of the cluster in OSTRABEL_PG_HOST, which is not set.',
    ],
    [{ OSTRABEL_JWT_SECRET: 'short' }, 'OSTRABEL_JWT_SECRET must be at least 32 characters long.'],
    [{ OSTRABEL_PASSWORD_COST: '3' }, 'OSTRABEL_PASSWORD_COST must be a whole number from 4 to 16.'],
    [{ OSTRABEL_POOL_SIZE: 'many' }, 'OSTRABEL_POOL_SIZE must be a whole number from 1 to 1000.'],
    [
      { OSTRABEL_TLS_CERT_FILE: '/etc/cert.pem' },
      'Set both OSTRABEL_TLS_CERT_FILE and OSTRABEL_TLS_KEY_FILE, or neither.',
    ],
    [
      { OSTRABEL_PROFILE_EMAIL_DOMAIN: 'not a domain' },
      'OSTRABEL_PROFILE_EMAIL_DOMAIN must be a domain name (such as profiles.example.invalid).',
    ],
    [{ OSTRABEL_PHOTO_LINK_SECRET: 'short' }, 'OSTRABEL_PHOTO_LINK_SECRET must be at least 32 characters long.'],
    ...['https://ai.example.com/draft', 'http://127.0.0.1.example.com/', 'file:///tmp/x', 'not a url'].map((url) => [
      { OSTRABEL_VISION_DRAFTER_URL: url },
      'OSTRABEL_VISION_DRAFTER_URL must be an http:// address on this machine (127.0.0.1 or localhost).',
    ]),
    [
      { OSTRABEL_PAYMENTS_URL: 'https://pay.example.com' },
      'Set both OSTRABEL_PAYMENTS_URL and OSTRABEL_PAYMENTS_SECRET, or neither.',
    ],
    [
      { OSTRABEL_PAYMENTS_URL: 'http://pay.example.com', OSTRABEL_PAYMENTS_SECRET: SECRET },
      'OSTRABEL_PAYMENTS_URL must be an https address without a user name or password.',
    ],
    [
      { OSTRABEL_PAYMENTS_URL: 'https://key:pw@pay.example.com', OSTRABEL_PAYMENTS_SECRET: SECRET },
      'OSTRABEL_PAYMENTS_URL must be an https address without a user name or password.',
    ],
    [
      {
        OSTRABEL_PAYMENTS_URL: 'https://pay.example.com',
        OSTRABEL_PAYMENTS_PAGES_URL: 'http://checkout.example.com',
        OSTRABEL_PAYMENTS_SECRET: SECRET,
      },
      'OSTRABEL_PAYMENTS_PAGES_URL must be an https address without a user name or password.',
    ],
    [
      { OSTRABEL_PAYMENTS_URL: 'https://pay.example.com', OSTRABEL_PAYMENTS_SECRET: 'short' },
      'OSTRABEL_PAYMENTS_SECRET must be at least 32 characters long.',
    ],
  ] as [NodeJS.ProcessEnv, string][])('refuse %j', (env, message) => {
    expect(() => serve_settings(env)).toThrow(new SettingError(message));
  });
});
