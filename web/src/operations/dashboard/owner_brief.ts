// Today's Owner Brief: the date, a headline and summary chosen by the most urgent level
// present, and the top three focus items.
import type { FocusItem, FocusLevel } from './business_pulse';

export interface OwnerBrief {
  dateLabel: string;
  headline: string;
  summary: string;
  counts: Record<FocusLevel, number>;
  top: FocusItem[];
}

const DATE_LABEL = new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'short', day: 'numeric' });

/** "Saturday, Dec 12"; "Today" when the date is not valid. */
export function brief_date_label(now: Date): string {
  return Number.isFinite(now.getTime()) ? DATE_LABEL.format(now) : 'Today';
}

export function owner_brief(
  health_score: number | null,
  health_label: string | null,
  focus_items: readonly FocusItem[],
  now: Date,
): OwnerBrief {
  const items = [...focus_items].sort((a, b) => b.weight - a.weight);
  const counts: Record<FocusLevel, number> = { critical: 0, attention: 0, opportunity: 0 };
  for (const item of items) counts[item.level] += 1;
  let headline: string;
  let summary: string;
  if (counts.critical > 0) {
    const first = items[0] ?? items.find((item) => item.level === 'critical');
    const label = health_label ? health_label.toLowerCase() : 'unknown';
    const score = health_score === null ? 'unknown' : String(Math.round(health_score));
    headline =
      counts.critical === 1
        ? '1 urgent issue needs owner attention'
        : `${counts.critical} urgent issues need owner attention`;
    summary = `Health is ${label} at ${score}/100. Start with ${first?.title ?? ''}, then work down the list.`;
  } else if (counts.attention > 0) {
    headline =
      counts.attention === 1
        ? '1 operating priority should be handled today'
        : `${counts.attention} operating priorities should be handled today`;
    summary =
      'No critical blocker is showing. Clear the attention items before they become overdue or affect a customer commitment.';
  } else if (counts.opportunity > 0) {
    headline = 'No urgent blockers — use today to move the business forward';
    summary =
      'The operating queue is clear of critical and attention items. Use the available capacity on the highest-value opportunity shown below.';
  } else {
    headline = 'No urgent action is showing right now';
    summary =
      'Ostrabel does not currently see overdue work, collection risk, stalled follow-ups, or readiness problems in the active workspace.';
  }
  return { dateLabel: brief_date_label(now), headline, summary, counts, top: items.slice(0, 3) };
}
