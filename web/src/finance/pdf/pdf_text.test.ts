import { describe, expect, it } from 'vitest';
import { pdf_ascii_text, wrap_pdf_text } from './pdf_text';

describe('pdf_ascii_text', () => {
  it.each([
    ['Café – ‘deluxe’ (2)', "Cafe - 'deluxe' \\(2\\)"],
    ['Ünïcode Shop', 'Unicode Shop'],
    ['Cafe\u0301', 'Cafe'],
    ['“quoted” — done…', '"quoted" - done...'],
    ['\u2010\u2011\u2012\u2013\u2014\u2015\u2212', '-------'],
    ['ﬁne ½', 'fine 1?2'],
    ['⑴ first', '\\(1\\) first'],
    ['a\\b (c)', 'a\\\\b \\(c\\)'],
    ['😀', '?'],
    ['a😀b🎁c', 'a?b?c'],
    ['日本', '??'],
    ['tab\there\nline', 'tab?here?line'],
    ['\u00a0nbsp', ' nbsp'],
    ['\u007f', '?'],
    ['\ud800 lone', '? lone'],
    ['', ''],
    ['~ plain ASCII {ok} 100% #1 ', '~ plain ASCII {ok} 100% #1 '],
  ])('writes %j as %j', (text, written) => {
    expect(pdf_ascii_text(text)).toBe(written);
  });
});

describe('wrap_pdf_text', () => {
  const word = (n: number, letter = 'a') => letter.repeat(n);

  it.each([
    ['', ['']],
    ['   ', ['']],
    ['one two', ['one two']],
    ['  spaced \t out\n ', ['spaced out']],
    [`${word(44)} ${word(43)}`, [`${word(44)} ${word(43)}`]],
    [`${word(44)} ${word(44)}`, [word(44), word(44)]],
    [word(200), [word(200)]],
    [`lead ${word(200)} tail`, ['lead', word(200), 'tail']],
  ])('wraps %j', (text, lines) => {
    expect(wrap_pdf_text(text)).toEqual(lines);
  });

  it('counts an emoji as one character', () => {
    const text = `${'😀'.repeat(40)} ${'😀'.repeat(47)}`;
    expect(wrap_pdf_text(text)).toEqual([text]);
  });

  it('fills lines of at most 88 characters, word by word', () => {
    const words = Array.from({ length: 60 }, (_, i) => `w${i}`);
    const lines = wrap_pdf_text(words.join(' '));
    expect(lines.join(' ')).toBe(words.join(' '));
    for (const [index, line] of lines.entries()) {
      expect(line.length).toBeLessThanOrEqual(88);
      const next = lines[index + 1]?.split(' ')[0];
      if (next) expect(line.length + 1 + next.length).toBeGreaterThan(88);
    }
  });
});
