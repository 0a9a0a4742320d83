// The owner-reviewed reminder of an overdue invoice: an e-mail and a text message to copy.
// Nothing is sent from here.
import { useState } from 'react';
import { Modal } from '../../ui';
import { copy_draft, email_clipboard_text, type CollectionMessageDraft } from '../reports/collection_message';

function write_clipboard(text: string): Promise<void> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== 'function') return Promise.reject(new Error('No clipboard'));
  return clipboard.writeText(text);
}

export function CollectionMessageDialog({ draft, onClose }: { draft: CollectionMessageDraft; onClose: () => void }) {
  const [subject, set_subject] = useState(draft.subject);
  const [body, set_body] = useState(draft.emailBody);
  const [text, set_text] = useState(draft.textMessage);
  const [notice, set_notice] = useState('');
  return (
    <Modal
      eyebrow="OWNER-REVIEWED COLLECTION DRAFT"
      title={`${draft.number} · ${draft.customer}`}
      subtitle="Ostrabel only prepares text here. It does not email, text, charge, or contact the customer automatically."
      onClose={onClose}
      closeLabel="Done"
    >
      <dl className="collection-draft-facts">
        <div>
          <dt>Balance due</dt>
          <dd>{draft.amount}</dd>
        </div>
        <div>
          <dt>Due date</dt>
          <dd>{draft.due}</dd>
        </div>
        <div>
          <dt>Age</dt>
          <dd>{draft.ageText}</dd>
        </div>
      </dl>
      <section aria-label="Email draft">
        <p className="eyebrow">EMAIL DRAFT</p>
        <p className="muted">Review before sending</p>
        <button
          type="button"
          className="button-ghost"
          onClick={() =>
            void copy_draft('Email draft', email_clipboard_text(subject, body), write_clipboard).then(set_notice)
          }
        >
          Copy email
        </button>
        <label>
          Subject
          <input value={subject} onChange={(event) => set_subject(event.target.value)} />
        </label>
        <label>
          Message
          <textarea rows={9} value={body} onChange={(event) => set_body(event.target.value)} />
        </label>
      </section>
      <section aria-label="Text message draft">
        <p className="eyebrow">TEXT MESSAGE DRAFT</p>
        <p className="muted">Short customer reminder</p>
        <button
          type="button"
          className="button-ghost"
          onClick={() => void copy_draft('Text message draft', text, write_clipboard).then(set_notice)}
        >
          Copy text
        </button>
        <label>
          Message
          <textarea rows={4} value={text} onChange={(event) => set_text(event.target.value)} />
        </label>
      </section>
      <p role="status">{notice}</p>
      <p className="muted">Nothing is sent from this screen. Copying a draft only puts the text on your clipboard.</p>
    </Modal>
  );
}
