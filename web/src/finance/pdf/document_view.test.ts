import { afterEach, describe, expect, it, vi } from 'vitest';
import { document_date_text } from './document_view';

afterEach(() => vi.restoreAllMocks());

describe('document_date_text', () => {
  it.each([
    ['2026-03-02', '3/2/2026'],
    ['2026-03-02T23:30:00.000Z', '3/2/2026'],
    ['2024-02-29', '2/29/2024'],
    ['2026-02-30', '2026-02-30'],
    ['2026-13-01', '2026-13-01'],
    ['0050-01-01', '0050-01-01'],
    ['2026-03-02 extra', '2026-03-02 extra'],
    ['next Tuesday', 'next Tuesday'],
    ['', ''],
  ])('shows %j as %j in US English', (text, shown) => {
    expect(document_date_text(text, 'en-US')).toBe(shown);
  });

  it.each([
    ['de-DE', '2.3.2026'],
    ['en-GB', '02/03/2026'],
    ['C', '3/2/2026'],
  ])('shows a date in the user’s locale %s', (language, shown) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
    expect(document_date_text('2026-03-02')).toBe(shown);
  });
});
