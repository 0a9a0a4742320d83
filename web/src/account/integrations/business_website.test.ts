import { describe, expect, it } from 'vitest';
import { INVALID_SITE_MESSAGE, normalize_business_website } from './business_website';

describe('normalize_business_website', () => {
  it.each([
    ['  ', ''],
    ['yourbusiness.com', 'https://yourbusiness.com/'],
    ['http://old.example.com/shop/', 'http://old.example.com/shop/'],
    ['HTTPS://Example.com/about', 'https://example.com/about'],
  ])('%j is kept as %j', (text, address) => {
    expect(normalize_business_website(text)).toBe(address);
  });

  it.each([
    'localhost',
    'ftp://files.example.com',
    'https://',
    'https://owner:secret@example.com',
    'owner@example.com',
  ])('refuses %j', (text) => {
    expect(() => normalize_business_website(text)).toThrow(INVALID_SITE_MESSAGE);
  });
});
