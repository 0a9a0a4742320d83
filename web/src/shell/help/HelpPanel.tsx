// The floating "Need Help?" launcher and the help dialog, mounted on every page: fixed topics
// ranked for the current page and the query, their steps, the Tutorial Mode controls and a
// way to write to support.
import { useEffect, useEffectEvent, useState } from 'react';
import { support_email_address } from '../../build_config';
import { set_guest_preview_state } from '../../account/session/guest_preview';
import { is_desktop_runtime } from '../../host/runtime';
import { is_public_site_route } from '../public_route';
import { Modal } from '../../ui/Modal';
import { count_label } from '../chrome/count_label';
import {
  TUTORIAL_OFF_EVENT,
  TUTORIAL_RESTART_EVENT,
  TUTORIAL_RESUME_EVENT,
  TUTORIAL_START_EVENT,
} from '../tutorial/tutorial_events';
import { OPEN_HELP_EVENT } from './help_events';
import { current_help_page, dismiss_help_launcher, hash_with_page, help_launcher_dismissed } from './help_route';
import {
  HELP_PAGE_LABELS,
  HELP_SHORTCUTS,
  HELP_TOPICS,
  LANDING_PAGE,
  viewed_page_label,
  type HelpTopic,
} from './help_topics';
import { rank_help_topics } from './rank_help_topics';
import './help.css';

/** On the public pages the dialog closes before the application opens the topic's page. */
const LANDING_OPEN_DELAY_MS = 350;

const TUTORIAL_CONTROLS: readonly (readonly [string, string])[] = [
  ['Start tutorial', TUTORIAL_START_EVENT],
  ['Resume tutorial', TUTORIAL_RESUME_EVENT],
  ['Restart tutorial', TUTORIAL_RESTART_EVENT],
  ['Turn tutorial off', TUTORIAL_OFF_EVENT],
];

/** The public web pages (not the account entry page, not the desktop), where topics open the demo business. */
function on_public_page(page: string): boolean {
  return (
    page === LANDING_PAGE && is_public_site_route(window.location.search, window.location.hash, is_desktop_runtime())
  );
}

function open_page_label(topic: HelpTopic, page: string): string {
  if (on_public_page(page)) return 'Explore this in the demo';
  const label =
    topic.page !== undefined && Object.hasOwn(HELP_PAGE_LABELS, topic.page) ? HELP_PAGE_LABELS[topic.page] : '';
  return `Open ${label || topic.title}`;
}

export function HelpPanel() {
  const [open, set_open] = useState(false);
  const [dismissed, set_dismissed] = useState(help_launcher_dismissed);
  const [query, set_query] = useState('');
  const [topic_id, set_topic_id] = useState<string | null>(null);
  const [page, set_page] = useState(() => current_help_page());

  const open_dialog = () => {
    // Read again here too: the first route is written without a hashchange.
    set_page(current_help_page());
    set_query('');
    set_topic_id(null);
    set_open(true);
  };

  const on_open_help = useEffectEvent(() => open_dialog());
  useEffect(() => {
    const follow_hash = () => set_page(current_help_page());
    const open_help = () => on_open_help();
    window.addEventListener('hashchange', follow_hash);
    window.addEventListener(OPEN_HELP_EVENT, open_help);
    return () => {
      window.removeEventListener('hashchange', follow_hash);
      window.removeEventListener(OPEN_HELP_EVENT, open_help);
    };
  }, []);

  const close = () => {
    set_open(false);
    set_topic_id(null);
  };

  const open_topic_page = (topic: HelpTopic) => {
    const target = topic.page;
    if (target === undefined) return;
    const on_landing = page === LANDING_PAGE;
    // From the public pages the topic's page opens in the demo business, without an account.
    const demo = on_public_page(page);
    if (demo) set_guest_preview_state('preview');
    close();
    const go = () => {
      window.location.hash = demo ? hash_with_page('', target) : hash_with_page(window.location.hash, target);
    };
    if (on_landing) window.setTimeout(go, LANDING_OPEN_DELAY_MS);
    else go();
  };

  const send = (event_name: string) => {
    close();
    window.dispatchEvent(new Event(event_name));
  };

  const topic = topic_id === null ? null : (HELP_TOPICS.find((candidate) => candidate.id === topic_id) ?? null);
  const ranked = rank_help_topics(HELP_TOPICS, query, page);
  const support = support_email_address();

  return (
    <>
      {dismissed ? null : (
        <div className="help-launcher" role="group" aria-label="Need Help?">
          <button type="button" className="help-launcher-open" aria-expanded={open} onClick={open_dialog}>
            <span aria-hidden="true">?</span> Need Help?
          </button>
          <button
            type="button"
            className="help-launcher-dismiss"
            aria-label="Dismiss Need Help button"
            title="Dismiss help button"
            onClick={() => {
              dismiss_help_launcher();
              set_dismissed(true);
            }}
          >
            ×
          </button>
        </div>
      )}
      {open ? (
        <Modal
          title="How can we help?"
          eyebrow="OSTRABEL HELP"
          ariaLabel="Ostrabel Help Center"
          subtitle={`You’re viewing ${viewed_page_label(page)}. Search the built-in help guides or choose a topic.`}
          closeLabel="Close help"
          cardClassName="help-dialog"
          onClose={close}
        >
          <label className="help-search">
            <span>Search help</span>
            <input
              type="search"
              placeholder="Example: How do I create an invoice?"
              value={query}
              autoFocus
              onChange={(event) => {
                set_query(event.target.value);
                set_topic_id(null);
              }}
            />
          </label>
          {topic ? (
            <article className="help-article">
              <button type="button" className="button-ghost" onClick={() => set_topic_id(null)}>
                ← Back to help topics
              </button>
              <p className="eyebrow">{topic.category}</p>
              <h3>{topic.title}</h3>
              <p>{topic.summary}</p>
              <ol>
                {topic.steps.map((step) => (
                  <li key={step}>{step}</li>
                ))}
              </ol>
              {topic.page !== undefined ? (
                <button type="button" className="button-primary" onClick={() => open_topic_page(topic)}>
                  {open_page_label(topic, page)}
                </button>
              ) : null}
            </article>
          ) : (
            <>
              {page !== LANDING_PAGE ? (
                <div className="button-row help-tutorial">
                  {TUTORIAL_CONTROLS.map(([label, event_name]) => (
                    <button key={label} type="button" className="button-ghost" onClick={() => send(event_name)}>
                      {label}
                    </button>
                  ))}
                </div>
              ) : null}
              <div className="button-row help-shortcuts">
                {HELP_SHORTCUTS.map(([label, id]) => (
                  <button key={id} type="button" className="button-ghost" onClick={() => set_topic_id(id)}>
                    {label}
                  </button>
                ))}
              </div>
              <div className="help-results-heading">
                <h3>{query.trim() !== '' ? 'Best matches' : 'Recommended help'}</h3>
                <span className="muted">{count_label(ranked.length, 'topic')}</span>
              </div>
              {ranked.length === 0 ? (
                <div className="help-no-match">
                  <strong>No exact match yet.</strong>
                  <p className="muted">
                    Try a simpler phrase such as “invoice,” “customer,” “inventory,” “workflow,” “password,” or
                    “navigation.”
                  </p>
                </div>
              ) : (
                <ul className="help-results">
                  {ranked.map(({ topic: result }) => (
                    <li key={result.id}>
                      <button type="button" className="help-result" onClick={() => set_topic_id(result.id)}>
                        <span className="eyebrow">{result.category}</span>
                        <strong>{result.title}</strong>
                        <span className="muted">{result.summary}</span>
                        <span className="help-result-arrow" aria-hidden="true">
                          →
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </>
          )}
          <footer className="help-support">
            <strong>Still need help?</strong>
            <span className="muted">Send the Ostrabel team your question.</span>
            <span className="button-row">
              {support ? <a href={`mailto:${support}?subject=Ostrabel%20Help`}>Email support</a> : null}
              <a href="/?view=support">Privacy requests and content reports</a>
            </span>
          </footer>
        </Modal>
      ) : null}
    </>
  );
}
