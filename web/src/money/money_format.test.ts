import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { currency_minor_units, normalize_currency_code, supported_currencies } from './currency';
import { format_money, format_money_exact, format_money_whole, plain_money } from './money_format';

// Every display here is the en-US one, whatever the machine's own locale.
beforeEach(() => {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
});
afterEach(() => vi.restoreAllMocks());

describe('the supported currencies', () => {
  it('lists seven codes in the order of the selector, each with its label', () => {
    expect(supported_currencies.map((entry) => `${entry.code}: ${entry.label}`)).toEqual([
      'USD: US Dollar (USD)',
      'CAD: Canadian Dollar (CAD)',
      'EUR: Euro (EUR)',
      'GBP: British Pound (GBP)',
      'AUD: Australian Dollar (AUD)',
      'JPY: Japanese Yen (JPY)',
      'MXN: Mexican Peso (MXN)',
    ]);
  });

  it.each([
    [' eur ', 'EUR'],
    ['jpy', 'JPY'],
    ['Mxn', 'MXN'],
    ['BTC', 'USD'],
    ['', 'USD'],
    ['   ', 'USD'],
    [null, 'USD'],
    [undefined, 'USD'],
    [42, 'USD'],
    ['US D', 'USD'],
  ])('normalises %j to %s', (value, code) => {
    expect(normalize_currency_code(value)).toBe(code);
  });

  it.each([
    ['JPY', 1],
    ['jpy', 1],
    ['JpY', 1],
    [' jpy ', 100],
    ['EUR', 100],
    ['BTC', 100],
    [null, 100],
  ])('counts %j in %i minor units a unit', (code, units) => {
    expect(currency_minor_units(code)).toBe(units);
  });
});

describe('format_money', () => {
  it.each([
    [1250, 'USD', '$1,250.00'],
    [1250.5, ' eur ', '€1,250.50'],
    [1234.56, 'JPY', '¥1,235'],
    [1234.5, 'jpy', '¥1,235'],
    [0.125, 'USD', '$0.13'],
    [-42.5, 'GBP', '-£42.50'],
    [-0.001, 'USD', '$0.00'],
    [-0, 'USD', '$0.00'],
    [99, 'BTC', '$99.00'],
    [99, '', '$99.00'],
    [99, null, '$99.00'],
    [3.5, 'CAD', 'CA$3.50'],
    [3.5, 'AUD', 'A$3.50'],
    [3.5, 'MXN', 'MX$3.50'],
    [NaN, 'USD', '$0.00'],
    [Infinity, 'USD', '$0.00'],
    [-Infinity, 'EUR', '€0.00'],
    [undefined, 'USD', '$0.00'],
    ['12', 'USD', '$0.00'],
    [null, 'JPY', '¥0'],
  ])('shows %j in %j as %s', (amount, currency, shown) => {
    expect(format_money(amount, currency)).toBe(shown);
  });

  it.each([
    [1250.456, 'USD', 0, '$1,250'],
    [1250.456, 'USD', 1, '$1,250.5'],
    [1250.4, 'USD', 3, '$1,250.40'],
    [1250.4567, 'USD', 3, '$1,250.457'],
    [1250.5, 'JPY', 2, '¥1,250.5'],
    [1250, 'JPY', 2, '¥1,250'],
    [1.25, 'USD', -3, '$1'],
    [1.25, 'USD', 99, '$1.25'],
    [1.25, 'USD', NaN, '$1.25'],
    [1.25, 'USD', 1.9, '$1.3'],
  ])('shows %j in %s with at most %j decimals as %s', (amount, currency, digits, shown) => {
    expect(format_money(amount, currency, { maximumFractionDigits: digits })).toBe(shown);
  });

  it('formats in the locale it is given, and in the user’s own by default', () => {
    expect(format_money(1234.5, 'EUR', { locale: 'de-DE' })).toBe('1.234,50\u00a0€');
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-DE');
    expect(format_money(1234.5, 'EUR')).toBe('1.234,50\u00a0€');
  });

  it.each(['C', 'not a locale!'])('formats in US English where the user’s locale is %j, which is none', (locale) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(locale);
    expect(format_money(1234.5, 'EUR')).toBe('€1,234.50');
  });

  it('builds one formatter per locale, currency and number of decimals, then reuses it', () => {
    const amounts = [1, 2.5, 1000, -3];
    format_money(0, 'GBP', { maximumFractionDigits: 1, locale: 'en-GB' });
    const built = vi.spyOn(Intl, 'NumberFormat');
    for (const amount of amounts) format_money(amount, 'GBP', { maximumFractionDigits: 1, locale: 'en-GB' });
    expect(built).not.toHaveBeenCalled();
  });
});

describe('format_money_whole and format_money_exact', () => {
  it.each([
    [1234.56, 'USD', '$1,235', '$1,234.56'],
    [12.5, 'jpy', '¥13', '¥12.5'],
    [12.5, 'JPY', '¥13', '¥13'],
    [12.345, 'EUR', '€12', '€12.35'],
    [3, 'USD', '$3', '$3.00'],
    [NaN, 'USD', '$0', '$0.00'],
  ])('shows %j in %j as %s whole and %s exact', (amount, currency, whole, exact) => {
    expect(format_money_whole(amount, currency)).toBe(whole);
    expect(format_money_exact(amount, currency)).toBe(exact);
  });

  it('shows 12.5 in "jpy" with no decimals through the standard display', () => {
    expect(format_money(12.5, 'jpy')).toBe('¥13');
  });
});

describe('plain_money', () => {
  it.each([
    [1250, 'USD', 'USD 1250.00'],
    [1234567.891, 'EUR', 'EUR 1234567.89'],
    [1234.56, 'JPY', 'JPY 1235'],
    [1234.5, 'jpy', 'JPY 1235'],
    [1.005, 'USD', 'USD 1.01'],
    [0.125, 'GBP', 'GBP 0.13'],
    [-5, 'USD', 'USD -5.00'],
    [-0.001, 'USD', 'USD 0.00'],
    [NaN, 'CAD', 'CAD 0.00'],
    [undefined, 'BTC', 'USD 0.00'],
  ])('writes %j in %j as %s', (amount, currency, text) => {
    expect(plain_money(amount, currency)).toBe(text);
  });

  it('rounds an exact decimal once, to the currency’s own decimals', () => {
    expect(plain_money({ digits: 123455n, scale: 3 }, 'USD')).toBe('USD 123.46');
    expect(plain_money({ digits: 12345n, scale: 1 }, 'JPY')).toBe('JPY 1235');
    // 0.495 yen: rounded to the cent first it would become 0.50 and then 1 yen.
    expect(plain_money({ digits: 495n, scale: 3 }, 'JPY')).toBe('JPY 0');
  });
});
