// The locale that money and dates are shown in: the user's own language as the web view
// reports it, or US English where that is no locale the platform formats in (a system set to
// the "C" locale reports "C").

const FALLBACK_LOCALE = 'en-US';

let known: { language: string; locale: string } | null = null;

function user_language(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.language ?? '');
}

/** A locale `Intl` formats in, or US English. */
export function usable_locale(language: string): string {
  try {
    const [supported] = Intl.NumberFormat.supportedLocalesOf([language]);
    return supported ?? FALLBACK_LOCALE;
  } catch {
    return FALLBACK_LOCALE;
  }
}

/** The locale of the user's display, checked once per language. */
export function display_locale(): string {
  const language = user_language();
  if (known?.language !== language) known = { language, locale: language ? usable_locale(language) : FALLBACK_LOCALE };
  return known.locale;
}
