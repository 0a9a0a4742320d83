import { describe, expect, it } from 'vitest';
import { is_public_site_route } from './public_route';

describe('is_public_site_route', () => {
  it.each([
    // query, hash, desktop, public page?
    ['', '', false, true],
    ['?view=support', '', false, true],
    ['?view=pricing', '', false, true],
    ['?legal=terms', '', false, true],
    ['', '#section=features', false, true],
    ['', '', true, false],
    ['?view=support', '', true, false],
    ['?view=signin', '', false, false],
    ['?view=app', '', false, false],
    ['?view=businesses&connection=stripe&outcome=connected', '', false, false],
    ['view=signin', '', false, false],
    ['?view=SignIn', '', false, true],
    ['?code=abc123', '', false, false],
    ['', '#page=reports', false, false],
    ['', 'page=reports', false, false],
    ['', '#workspace=ws_1', false, false],
    ['', '#access_token=a&refresh_token=r', false, false],
    ['', '#refresh_token=r', false, false],
    ['', '#error=access_denied', false, false],
    ['', '#error_code=otp_expired', false, false],
    ['', '#page=', false, false],
    ['?page=reports', '', false, true],
  ])('query %j, hash %j, desktop %s → %s', (query, hash, desktop, expected) => {
    expect(is_public_site_route(query, hash, desktop)).toBe(expected);
  });
});
