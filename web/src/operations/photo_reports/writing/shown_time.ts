// A stored moment in the user's own date and time format; the stored text when it cannot be read.
export function shown_time(value: string | null | undefined): string {
  const text = value ?? '';
  const moment = new Date(text);
  return !text || Number.isNaN(moment.getTime()) ? text : moment.toLocaleString();
}

export function shown_date(value: string | null | undefined): string {
  const text = value ?? '';
  const moment = new Date(text);
  return !text || Number.isNaN(moment.getTime()) ? text : moment.toLocaleDateString();
}
