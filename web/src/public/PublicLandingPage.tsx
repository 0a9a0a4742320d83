// The public web site's landing page: what Ostrabel is, the tours, the business types, how it
// works, and the download center.
import { useState } from 'react';
import { OPEN_HELP_EVENT } from '../shell/help/help_events';
import { BusinessPathTour } from './BusinessPathTour';
import { DownloadCenterDialog } from './downloads/DownloadCenterDialog';
import { download_requested, set_download_query } from './download_query';
import { Icon } from './Icon';
import { FOOTER_PAGES, INDUSTRY_PAGES } from './site_pages';
import './public.css';

const open_help = () => window.dispatchEvent(new Event(OPEN_HELP_EVENT));

export function PublicLandingPage() {
  const [downloads, setDownloads] = useState(() => download_requested(window.location.search));
  const open_downloads = () => {
    set_download_query(true);
    setDownloads(true);
  };
  const close_downloads = () => {
    set_download_query(false);
    setDownloads(false);
  };

  return (
    <div className="public-site">
      <header className="site-header">
        <a className="site-brand" href="/">
          <img src="/ostrabel-logo.webp" alt="" width="32" height="32" />
          Ostrabel
        </a>
        <nav className="site-nav" aria-label="Ostrabel website">
          <a href="#workflow-features">Outcomes</a>
          <a href="#workflow-future-heading">The future</a>
          <a href="#workflow-demo">Business types</a>
          <a href="/tutorial/">Tutorial</a>
          <button type="button" className="site-nav-button" onClick={open_help}>
            Help
          </button>
          <button type="button" className="button-ghost site-download-wide" onClick={open_downloads}>
            Download Ostrabel
          </button>
          <a className="button-primary" href="/?view=signin">
            Sign in
          </a>
        </nav>
        <button type="button" className="button-ghost site-download-narrow" onClick={open_downloads}>
          Download Ostrabel
        </button>
      </header>
      <main id="main-content" className="public-landing">
        <section id="workflow-overview" className="landing-hero" aria-labelledby="landing-heading">
          <div className="landing-hero-copy">
            <p className="eyebrow">THE FUTURE OF BUSINESS</p>
            <h1 id="landing-heading">One connected system for the whole working day.</h1>
            <p className="landing-lead">
              Run customers, work, inventory, invoices, payments and daily operations from one connected system.
            </p>
            <div className="button-row">
              <a className="button-primary" href="#workflow-demo">
                See Ostrabel in action
              </a>
              <a className="button-ghost" href="/?view=signin">
                Sign in
              </a>
            </div>
          </div>
          <img
            className="landing-picture"
            src="/media/ostrabel-overview-poster.svg"
            alt="A job moving from quote to invoice in Ostrabel"
          />
        </section>

        <section id="workflow-problem" className="landing-section" aria-labelledby="problem-heading">
          <h2 id="problem-heading">Small businesses run on too many disconnected tools.</h2>
          <p>
            Quotes live in one app, the schedule in another, stock on a spreadsheet and invoices somewhere else. Every
            hand-off is retyped, and every retype is a chance to lose a customer’s details or a part that was used.
          </p>
        </section>

        <section className="landing-section" aria-labelledby="workflow-future-heading">
          <h2 id="workflow-future-heading">A smaller team can do more.</h2>
          <p>
            When the quote, the job, the parts and the invoice are one record’s story, the next step happens by itself:
            an accepted quote becomes a job, a finished work order prepares its invoice.
          </p>
          <a href="/future-of-small-business-operations/">Read about the future of small-business operations</a>
        </section>

        <section id="workflow-features" className="landing-section" aria-labelledby="features-heading">
          <h2 id="features-heading">Outcomes, not more software.</h2>
          <ul className="landing-outcomes">
            <li>
              <Icon name="calendar" /> Every visit planned, every crew informed.
            </li>
            <li>
              <Icon name="briefcase" /> Jobs that carry their parts, notes and photos.
            </li>
            <li>
              <Icon name="invoice" /> Invoices prepared from the work that was done.
            </li>
            <li>
              <Icon name="check" /> Payments recorded where the balance is.
            </li>
          </ul>
          <a href="/small-business-payment-system/">How payments fit in</a>
        </section>

        <section className="landing-section" aria-labelledby="history-heading">
          <h2 id="history-heading">The next person starts with context.</h2>
          <p>
            A customer’s quotes, visits, photos, invoices and payments sit on one timeline, so whoever picks up the
            phone knows the story.
          </p>
          <a href="/resources/connected-customer-history/">Connected customer history</a>
        </section>

        <section className="landing-section" aria-labelledby="systems-heading">
          <h2 id="systems-heading">Your systems should work together.</h2>
          <p>
            Calendars, e-mail, payments and bookkeeping connect when you authorize them, and your web site’s lead form
            feeds the pipeline.
          </p>
          <a href="/integrations/">Check integration status</a>
        </section>

        <section id="workflow-demo" className="landing-section" aria-labelledby="demo-heading">
          <h2 id="demo-heading">See it with your kind of business.</h2>
          <BusinessPathTour />
        </section>

        <section className="landing-section" aria-labelledby="industries-heading">
          <h2 id="industries-heading">Start with your operating flow.</h2>
          <ul className="landing-industries">
            {INDUSTRY_PAGES.map((page) => (
              <li key={page.path}>
                <a href={page.path}>{page.name}</a>
              </li>
            ))}
          </ul>
          <a href="/industries/">Compare all business types →</a>
        </section>

        <section id="workflow-how-it-works" className="landing-section" aria-labelledby="how-heading">
          <h2 id="how-heading">How it works</h2>
          <ol className="landing-steps">
            <li>Create your business and choose its type; the modules follow.</li>
            <li>Add customers, or import them from a spreadsheet.</li>
            <li>Quote, schedule, do the work and invoice, each step handing over to the next.</li>
          </ol>
          <details>
            <summary>Connection details</summary>
            <p>
              The desktop program keeps a business on your computer and works without a connection. The web version
              keeps a copy in your browser and synchronises it with your company account, so your team shares one set of
              records.
            </p>
          </details>
        </section>

        <aside className="landing-help" aria-labelledby="help-heading">
          <h2 id="help-heading">Questions before you start?</h2>
          <p>The Help Center answers the common ones, and support reads every message.</p>
          <button type="button" className="button-ghost" onClick={open_help}>
            Open Help Center
          </button>
        </aside>
      </main>
      <footer className="site-footer">
        <p className="site-footer-wordmark">Ostrabel</p>
        <nav aria-label="Ostrabel pages">
          <ul>
            {FOOTER_PAGES.map((page) => (
              <li key={page.path}>
                <a href={page.path}>{page.name}</a>
              </li>
            ))}
          </ul>
        </nav>
        <div className="site-footer-actions">
          <button type="button" className="site-nav-button" onClick={open_downloads}>
            Open download center
          </button>
          <a href="/?view=support#accessibility">Accessibility statement</a>
          <a href="/?view=support">Contact, privacy &amp; content reports</a>
        </div>
      </footer>
      {downloads ? <DownloadCenterDialog onClose={close_downloads} /> : null}
    </div>
  );
}
