// The mail sink: e-mails the sign-in service and the company functions would send, kept in
// memory for tests and for a person trying web mode (`make run-web` prints the links).
export type MailKind = 'signup' | 'recovery' | 'already_registered' | 'invitation';

export interface MailMessage {
  id: number;
  to: string;
  kind: MailKind;
  subject: string;
  /** The link to follow (null for a notice without one). */
  link: string | null;
  sent_at: string;
}

const SUBJECTS: Record<MailKind, string> = {
  signup: 'Confirm your Ostrabel account',
  recovery: 'Reset your Ostrabel password',
  already_registered: 'Someone tried to create an Ostrabel account with your e-mail',
  invitation: 'You are invited to a company on Ostrabel',
};

export class MailOutbox {
  private messages: MailMessage[] = [];
  private next_id = 1;
  private listener: ((message: MailMessage) => void) | null = null;

  /** Sends a message of a kind; `subject` replaces the kind's own subject line. */
  send(to: string, kind: MailKind, link: string | null, at: Date, subject = SUBJECTS[kind]): MailMessage {
    const message = { id: this.next_id++, to, kind, subject, link, sent_at: at.toISOString() };
    this.messages.push(message);
    if (this.messages.length > 1000) this.messages.shift();
    this.listener?.(message);
    return message;
  }

  list(to?: string): MailMessage[] {
    return this.messages.filter((m) => to === undefined || m.to === to);
  }

  clear(): void {
    this.messages = [];
  }

  on_send(listener: ((message: MailMessage) => void) | null): void {
    this.listener = listener;
  }
}
