// One legal document of the set built into the page, by its id. The body is shown as elements
// and text nodes only: headings, lists, paragraphs and the links the document's subset allows.
import { Fragment } from 'react';
import { support_email_address } from '../../build_config';
import { legal_document } from './legal_documents';
import { legal_blocks, type LegalInline } from './legal_text';
import './legal.css';

function Inline({ runs }: { runs: LegalInline[] }) {
  return (
    <>
      {runs.map((run, index) =>
        run.kind === 'link' ? (
          <a key={index} href={run.href} rel="noopener noreferrer">
            {run.text}
          </a>
        ) : (
          <Fragment key={index}>{run.text}</Fragment>
        ),
      )}
    </>
  );
}

export function LegalDocumentPage({ id }: { id: string }) {
  const document = legal_document(id);
  const support = support_email_address();
  return (
    <main id="main-content" className="legal-document-page" data-document-id={id}>
      <a className="legal-back" href="/">
        ← Back to Ostrabel
      </a>
      {document ? (
        <article className="legal-document">
          <h1>{document.title}</h1>
          <p className="muted legal-version">{`Version ${document.version} · Effective ${document.effectiveDate}`}</p>
          {legal_blocks(document.body).map((block, index) => {
            if (block.kind === 'heading') return <h2 key={index}>{block.text}</h2>;
            if (block.kind === 'list')
              return (
                <ul key={index}>
                  {block.items.map((item, item_index) => (
                    <li key={item_index}>
                      <Inline runs={item} />
                    </li>
                  ))}
                </ul>
              );
            return (
              <p key={index}>
                {block.lines.map((line, line_index) => (
                  <Fragment key={line_index}>
                    {line_index > 0 ? <br /> : null}
                    <Inline runs={line} />
                  </Fragment>
                ))}
              </p>
            );
          })}
        </article>
      ) : (
        <article className="legal-document">
          <h1>Document not published</h1>
          <p>
            This document is not available yet.{' '}
            {support ? (
              <>
                To ask about it, write to <a href={`mailto:${support}`}>{support}</a>.
              </>
            ) : (
              'To ask about it, use the support page.'
            )}
          </p>
        </article>
      )}
      <p className="legal-support">
        <a href="/?view=support">Contact support or make a privacy request</a>
      </p>
    </main>
  );
}
