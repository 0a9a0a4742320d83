// The public support page (`?view=support`): e-mail drafts for help, privacy and content reports,
// the privacy request form, and the accessibility statement.
import { support_email_address } from '../build_config';
import { PrivacyRequestForm } from '../account/legal/PrivacyRequestForm';
import { support_mail_draft, support_topic } from './support_mail';
import './public.css';

function Draft({ topic, address }: { topic: string; address: string }) {
  const { label, subject, body } = support_topic(topic);
  if (!address) return null;
  return (
    <a className="button-ghost" href={support_mail_draft(address, subject, body)}>
      Email: {label}
    </a>
  );
}

export function SupportPage() {
  const address = support_email_address();
  return (
    <main id="main-content" className="support-page">
      <a href="/">← Back to Ostrabel</a>
      <p className="eyebrow">OSTRABEL SUPPORT</p>
      <h1>Contact, accessibility &amp; privacy support</h1>
      {address ? (
        <p className="support-address">
          <a href={`mailto:${address}`}>{address}</a>
        </p>
      ) : null}
      <p>Choose a topic to prepare an email. Review it in your email app and send it to submit your request.</p>

      <section className="support-topic" aria-labelledby="support-help">
        <h2 id="support-help">Product help</h2>
        <p>Questions about using Ostrabel, your account or an error you saw.</p>
        <Draft topic="help" address={address} />
      </section>

      <section id="support-privacy" className="support-topic" aria-labelledby="support-privacy-heading">
        <h2 id="support-privacy-heading">Privacy request</h2>
        <p>Ask to see, export, correct or delete your information, or to stop marketing e-mail.</p>
        <Draft topic="privacy" address={address} />
        <PrivacyRequestForm />
      </section>

      <section className="support-topic" aria-labelledby="support-content">
        <h2 id="support-content">Report content</h2>
        <p>Tell us about content on an Ostrabel page or record that should not be there.</p>
        <Draft topic="content" address={address} />
      </section>

      <section id="accessibility" className="support-topic" aria-labelledby="support-accessibility">
        <h2 id="support-accessibility">Accessibility statement</h2>
        <p>
          We aim for Ostrabel to meet the Web Content Accessibility Guidelines (WCAG) 2.2 at Level AA: every control
          works from the keyboard, focus is always visible, and text and controls keep their contrast. If something
          stands in your way, tell us what you were trying to do and we will help or provide an alternative format.
        </p>
        <Draft topic="accessibility" address={address} />
      </section>

      <aside className="support-aside" aria-labelledby="support-aside-heading">
        <h2 id="support-aside-heading">If your email app does not open</h2>
        <p>
          Write to the address above from any e-mail account. Never include passwords, authentication codes, full card
          numbers or bank login details.
        </p>
      </aside>
    </main>
  );
}
