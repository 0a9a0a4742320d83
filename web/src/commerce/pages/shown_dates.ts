// Dates and moments as the purchasing page shows them: in the user's locale; a date that does
// not read as one is shown as typed, an empty one as "—".
import { display_locale } from '../../money/locale';

const EMPTY = '—';

/** A business date `YYYY-MM-DD` as a local calendar date. */
export function shown_date(value: string | undefined, locale: string = display_locale()): string {
  const text = (value ?? '').trim();
  if (!text) return EMPTY;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return text;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  if (Number.isNaN(date.getTime()) || date.getDate() !== Number(match[3])) return text;
  return date.toLocaleDateString(locale);
}

/** An ISO moment as a local date and time. */
export function shown_moment(value: string | undefined, locale: string = display_locale()): string {
  const text = (value ?? '').trim();
  if (!text) return EMPTY;
  const moment = new Date(text);
  return Number.isNaN(moment.getTime()) ? text : moment.toLocaleString(locale);
}
