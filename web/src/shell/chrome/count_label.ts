// Every count the page shows beside its noun: "1 record", "0 records", "2 records".

/** The count and its noun, singular only for exactly one. */
export function count_label(count: number, singular: string, plural = `${singular}s`): string {
  return `${count} ${count === 1 ? singular : plural}`;
}
