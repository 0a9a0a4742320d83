import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { known_currency, shown_currency_code, shown_money, type WorkspaceCurrency } from './currency_display';
import { format_money_whole } from './money_format';

beforeEach(() => {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
});
afterEach(() => vi.restoreAllMocks());

describe('money while the currency loads', () => {
  it.each<[WorkspaceCurrency, string, string]>([
    [{ currency: null, loading: true }, '—', 'Loading currency…'],
    [{ currency: 'JPY', loading: true }, '—', 'Loading currency…'],
    [{ currency: null, loading: false }, '—', 'Loading currency…'],
    [{ currency: 'JPY', loading: false }, '¥1,235', 'JPY'],
    [{ currency: 'USD', loading: false }, '$1,234.56', 'USD'],
  ])('%j shows %s and %s', (state, amount, code) => {
    expect(shown_money(1234.56, state)).toBe(amount);
    expect(shown_currency_code(state)).toBe(code);
    expect(known_currency(state)).toBe(code.length === 3 ? code : null);
  });

  it('shows the amount with the formatter it is given once the currency is known', () => {
    expect(shown_money(1234.56, { currency: 'USD', loading: false }, format_money_whole)).toBe('$1,235');
    expect(shown_money(1234.56, { currency: null, loading: true }, format_money_whole)).toBe('—');
  });
});
