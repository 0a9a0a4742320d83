// A count with its noun in the right number, for the counts screens show beside lists.

/** "1 invoice" / "2 invoices" / "3 stops"; the plural form is given where adding "s" is wrong. */
export function plural(count: number, singular: string, plural_form = `${singular}s`): string {
  return `${count} ${count === 1 ? singular : plural_form}`;
}
