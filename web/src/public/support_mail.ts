// The e-mail drafts the support page prepares: the user reviews and sends them in their own
// e-mail program.

export interface SupportTopic {
  id: string;
  label: string;
  subject: string;
  /** The body's lines; blank lines separate the prompts. */
  body: readonly string[];
}

export const SUPPORT_TOPICS: readonly SupportTopic[] = [
  {
    id: 'help',
    label: 'Product help',
    subject: 'Ostrabel support request',
    body: ['Account email (if applicable):', '', 'How can we help?'],
  },
  {
    id: 'privacy',
    label: 'Privacy request',
    subject: 'Ostrabel privacy request',
    body: ['Account email:', '', 'My privacy question or request:'],
  },
  {
    id: 'content',
    label: 'Report content',
    subject: 'Ostrabel content report',
    body: ['Page link or record reference:', '', 'Description of the issue:', '', 'My relationship to the content:'],
  },
  {
    id: 'accessibility',
    label: 'Accessibility assistance',
    subject: 'Ostrabel accessibility assistance',
    body: ['Page or feature:', '', 'Task and barrier encountered:', '', 'Assistance or alternative format requested:'],
  },
];

/** "mailto:" + address + "?subject=" + encoded subject + "&body=" + encoded body. */
export function support_mail_draft(address: string, subject: string, body: readonly string[]): string {
  return `mailto:${address}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body.join('\n'))}`;
}

export function support_topic(id: string): SupportTopic {
  const topic = SUPPORT_TOPICS.find((candidate) => candidate.id === id);
  if (!topic) throw new Error(`No support topic ${id}.`);
  return topic;
}
