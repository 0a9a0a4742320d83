// Which help topics to show: the current page's topic counts 3, every word of the query found
// in a topic's text 2 more, and 1 more again when its title or keywords name it (so the topic
// about what was asked comes before the current page's topic that merely mentions it); the best
// first (equal scores in their own order), at most eight.
import type { HelpTopic } from './help_topics';

export const HELP_RESULT_LIMIT = 8;

export interface RankedHelpTopic {
  topic: HelpTopic;
  score: number;
}

const topic_texts = new WeakMap<HelpTopic, string>();
const topic_names = new WeakMap<HelpTopic, string>();

function topic_name(topic: HelpTopic): string {
  let text = topic_names.get(topic);
  if (text === undefined) {
    text = [topic.title, ...topic.keywords].join(' ').toLowerCase();
    topic_names.set(topic, text);
  }
  return text;
}

function topic_text(topic: HelpTopic): string {
  let text = topic_texts.get(topic);
  if (text === undefined) {
    text = [topic.title, topic.category, topic.summary, ...topic.keywords, ...topic.steps].join(' ').toLowerCase();
    topic_texts.set(topic, text);
  }
  return text;
}

export function help_topic_score(topic: HelpTopic, words: readonly string[], current_page: string): number {
  const text = topic_text(topic);
  const on_page = topic.page !== undefined && topic.page === current_page ? 3 : 0;
  const named = topic_name(topic);
  return (
    on_page +
    2 * words.filter((word) => text.includes(word)).length +
    words.filter((word) => named.includes(word)).length
  );
}

export function rank_help_topics(topics: readonly HelpTopic[], query: string, current_page: string): RankedHelpTopic[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const scored = topics.map((topic) => ({ topic, score: help_topic_score(topic, words, current_page) }));
  const kept = words.length > 0 ? scored.filter((entry) => entry.score > 0) : scored;
  // Array sorting is stable: equal scores keep the topics' own order.
  return kept.sort((a, b) => b.score - a.score).slice(0, HELP_RESULT_LIMIT);
}
