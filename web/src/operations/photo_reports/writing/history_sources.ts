// The earlier records of a customer or job that the writer says were reviewed for a report.
import type { HistorySource } from './report_types';

export const MAX_SELECTED_SOURCES = 12;
export const SOURCE_GONE_MESSAGE =
  'A saved source is no longer in the available history. Reload and choose the records you reviewed.';

/** Ticks or unticks a source; a thirteenth tick is refused and changes nothing. */
export function toggle_source(selected: readonly string[], key: string): string[] {
  if (selected.includes(key)) return selected.filter((chosen) => chosen !== key);
  if (selected.length >= MAX_SELECTED_SOURCES) return [...selected];
  return [...selected, key];
}

/** The `sources` payload: each selected candidate's key and version, in the candidates' order. */
export function sources_payload(
  selected: readonly string[],
  candidates: readonly HistorySource[],
): Array<{ source_key: string; version: number }> {
  const known = new Set(candidates.map((candidate) => candidate.source_key));
  if (selected.some((key) => !known.has(key))) throw new Error(SOURCE_GONE_MESSAGE);
  return candidates
    .filter((candidate) => selected.includes(candidate.source_key))
    .map((candidate) => ({ source_key: candidate.source_key, version: candidate.version }));
}

/** A source's summary as lines to show: non-empty entries, names with "_" read as blanks. */
export function summary_lines(summary: Readonly<Record<string, string>>): Array<{ name: string; value: string }> {
  return Object.entries(summary)
    .filter(([, value]) => value.trim() !== '')
    .map(([name, value]) => ({ name: name.replace(/_/g, ' '), value }));
}
