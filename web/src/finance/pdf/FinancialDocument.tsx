import { useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { RecordData, Workspace } from '../../data/types';
import { offer_file_download, saved_download } from '../../host/downloads';
import { use_print_layer } from '../../ui';
import type { CurrencyCode } from '../../money/currency';
import { format_money } from '../../money/money_format';
import { financial_document_input, type FinancialDocumentInput } from './document_input';
import { document_view_dates, document_view_rows, document_view_totals } from './document_view';
import { pdf_file_name } from './file_name';
import { build_pdf } from './pdf_writer';
import './financial_document.css';

export interface FinancialDocumentProps {
  workspace: Pick<Workspace, 'id' | 'name'>;
  /** "quotes" or "invoices". */
  moduleId: string;
  /** The business's currency; the view opens once it is known. */
  currency: CurrencyCode | null;
  record: RecordData;
  /** The linked customer (the record's `contact_id`), when there is one. */
  contact?: RecordData | null;
  onClose: () => void;
}

type DownloadState =
  { kind: 'idle' } | { kind: 'saving' } | { kind: 'saved'; path: string } | { kind: 'failed'; message: string };

const DOWNLOAD_FAILED = 'Could not save the PDF.';

/** Offers the document's PDF; on the desktop resolves with where it was saved. */
function download_pdf(input: FinancialDocumentInput): Promise<string | null> {
  const file_name = pdf_file_name(input);
  return saved_download(file_name, () => offer_file_download([build_pdf(input)], 'application/pdf', file_name));
}

/**
 * The print view of a quote or invoice: a toolbar that is never printed (Close, Print, Download
 * PDF) above the document, which is all that prints. A press outside the document closes it.
 */
export function FinancialDocument(props: FinancialDocumentProps) {
  if (props.currency === null) return null;
  return <FinancialDocumentView {...props} currency={props.currency} />;
}

function FinancialDocumentView({
  workspace,
  moduleId,
  currency,
  record,
  contact,
  onClose,
}: FinancialDocumentProps & { currency: CurrencyCode }) {
  const { layer, toolbar } = use_print_layer(onClose);
  const sheet = useRef<HTMLElement>(null);
  const [download, set_download] = useState<DownloadState>({ kind: 'idle' });
  const input = useMemo(
    () => financial_document_input({ businessName: workspace.name, moduleId, currency, record, contact }),
    [workspace.name, moduleId, currency, record, contact],
  );
  const money = (amount: number) => format_money(amount, currency);

  const start_download = () => {
    set_download({ kind: 'saving' });
    download_pdf(input).then(
      (path) => set_download(path === null ? { kind: 'idle' } : { kind: 'saved', path }),
      (error: unknown) =>
        set_download({
          kind: 'failed',
          message: error instanceof Error && error.message ? error.message : DOWNLOAD_FAILED,
        }),
    );
  };

  const dates = document_view_dates(input);
  return createPortal(
    <div
      className="financial-document-layer"
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-label={`${input.documentType} #${input.documentNumber}`}
      onMouseDown={(event) => {
        const target = event.target as Node;
        if (!sheet.current?.contains(target) && !toolbar.current?.contains(target)) onClose();
      }}
    >
      <div className="financial-document-toolbar no-print" ref={toolbar}>
        <button type="button" className="button-ghost" onClick={onClose}>
          Close
        </button>
        <button type="button" className="button-ghost" onClick={() => window.print()}>
          Print
        </button>
        <button type="button" className="button-primary" onClick={start_download} disabled={download.kind === 'saving'}>
          Download PDF
        </button>
        {download.kind === 'saved' ? (
          <p className="status-text success" role="status">
            Saved to {download.path}
          </p>
        ) : null}
        {download.kind === 'failed' ? (
          <p className="alert" role="alert">
            {download.message}
          </p>
        ) : null}
      </div>
      <article className="financial-document" ref={sheet} data-testid="financial-document">
        <header className="financial-document-head">
          <div>
            <p className="eyebrow">OSTRABEL</p>
            <h1>{input.businessName}</h1>
          </div>
          <div className="financial-document-title">
            <h2>{input.documentType}</h2>
            <p>#{input.documentNumber}</p>
            <p className="muted">
              {input.status} · {input.currencyCode}
            </p>
          </div>
        </header>
        <section className="financial-document-parties">
          <div>
            <h3>BILL TO</h3>
            <p>{input.customerName}</p>
            {input.customerCompany ? <p>{input.customerCompany}</p> : null}
            {input.customerEmail ? <p>{input.customerEmail}</p> : null}
            {input.customerPhone ? <p>{input.customerPhone}</p> : null}
          </div>
          <div>
            <h3>DETAILS</h3>
            {dates.map((line) => (
              <p key={line}>{line}</p>
            ))}
          </div>
        </section>
        <table className="financial-document-items">
          <thead>
            <tr>
              <th scope="col">Description</th>
              <th scope="col">Qty</th>
              <th scope="col">Rate</th>
              <th scope="col">Total</th>
            </tr>
          </thead>
          <tbody>
            {document_view_rows(input).map((row, index) => (
              <tr key={index}>
                <td>{row.description}</td>
                <td>{row.quantity}</td>
                <td>{money(row.rate)}</td>
                <td>{money(row.total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <dl className="financial-document-totals">
          {document_view_totals(input).map((figure) => (
            <div key={figure.label}>
              <dt>{figure.label}</dt>
              <dd>{money(figure.amount)}</dd>
            </div>
          ))}
        </dl>
        <footer className="financial-document-footer">
          <p>Thank you for your business.</p>
          <p className="muted">Generated locally with Ostrabel.</p>
        </footer>
      </article>
    </div>,
    document.body,
  );
}
