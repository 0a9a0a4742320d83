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

/**
 * `normalize_search_text` remembering its answers, for a build that meets the same values again
 * and again (statuses, categories, the business's name).
 */
export function remembering_normalizer(): (text: string) => string {
  const answers = new Map<string, string>();
  return (text) => {
    let answer = answers.get(text);
    if (answer === undefined) {
      answer = normalize_search_text(text);
      answers.set(text, answer);
    }
    return answer;
  };
}

/** The digits of a value written like a phone number ("(555) 010-2030" gives "5550102030"), else "". */
export function phone_digits(value: string): string {
  if (!PHONE_LIKE.test(value)) return '';
  return value.replace(/\D/g, '');
}

/**
 * The search text of an entry made of these pieces: their normalised text, and after it the
 * digits alone of every field value written like a phone number. Each piece is normalised by
 * itself (the blank between two pieces keeps every step of the normalisation to its own piece),
 * so that a piece met before is not normalised again.
 */
export function entry_search_text(
  pieces: readonly string[],
  field_values: readonly string[],
  normalize: (text: string) => string = normalize_search_text,
): string {
  const digits = field_values.map(phone_digits).filter((text) => text !== '');
  return [...pieces, ...field_values, ...digits]
    .map(normalize)
    .filter((text) => text !== '')
    .join(' ');
}
