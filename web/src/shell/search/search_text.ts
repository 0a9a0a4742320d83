// The text that search compares: accents and case dropped, and every run of punctuation and
// blanks one blank, so that "Renée O'Brien" and "renee o brien" read the same.

const COMBINING_MARKS = /[\u0300-\u036f]/g;
const NOT_WORD = /[^\p{L}\p{N}@]+/gu;
// Digits with the brackets, blanks, dots, dashes and plus signs of a written phone number.
const PHONE_LIKE = /^[\d\s+().-]+$/;

const ASCII = /^[\x00-\x7f]*$/;
const NOT_ASCII_WORD = /[^a-z0-9@]+/g;

export function normalize_search_text(text: string): string {
  // Text of ASCII alone decomposes to itself and has no combining marks; its letters are A to Z.
  if (ASCII.test(text)) return text.toLowerCase().replace(NOT_ASCII_WORD, ' ').trim();
  return text.normalize('NFKD').replace(COMBINING_MARKS, '').toLowerCase().replace(NOT_WORD, ' ').trim();
}

/** The digits of a value written like a phone number ("(555) 010-2030" gives "5550102030"), else "". */
export function phone_digits(value: string): string {
  if (!PHONE_LIKE.test(value)) return '';
  return value.replace(/\D/g, '');
}

/**
 * The search text of an entry made of these pieces: their normalised text, and after it the
 * digits alone of every field value written like a phone number.
 */
export function entry_search_text(pieces: readonly string[], field_values: readonly string[]): string {
  const digits = field_values.map(phone_digits).filter((text) => text !== '');
  return normalize_search_text([...pieces, ...field_values, ...digits].join(' '));
}
