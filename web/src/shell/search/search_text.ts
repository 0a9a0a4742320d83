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

const NOT_DIGIT = /\D/g;

// The characters of ASCII a phone number may be written with besides digits: the blanks (tab to
// carriage return, space), brackets, dots, dashes and plus signs.
const PHONE_MARKS = new Uint8Array(128);
for (const c of '\t\n\v\f\r +().-') PHONE_MARKS[c.charCodeAt(0)] = 1;

/** The digits of a value written like a phone number ("(555) 010-2030" gives "5550102030"), else "". */
export function phone_digits(value: string): string {
  // Most values are told apart by their characters' codes, without the pattern: a character of
  // ASCII that is not a digit or a mark ends it. Beyond ASCII, the pattern judges (it knows the
  // other blanks).
  let digits = 0;
  for (let i = 0; i < value.length; i += 1) {
    const c = value.charCodeAt(i);
    if (c >= 48 && c <= 57) digits += 1;
    else if (c > 127) return PHONE_LIKE.test(value) ? value.replace(NOT_DIGIT, '') : '';
    else if (PHONE_MARKS[c] === 0) return '';
  }
  return digits === value.length ? value : value.replace(NOT_DIGIT, '');
}

/**
 * The search text of an entry made of these pieces: their normalised text, and after it the
 * digits alone of every field value written like a phone number.
 */
export function entry_search_text(pieces: readonly string[], field_values: readonly string[]): string {
  // Blanks between the parts are one blank once normalised, so the text is joined as it goes.
  let text = pieces.join(' ');
  let digits = '';
  for (const value of field_values) {
    text += ` ${value}`;
    const found = phone_digits(value);
    if (found !== '') digits += ` ${found}`;
  }
  return normalize_search_text(text + digits);
}
