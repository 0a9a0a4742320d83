// Shows the print view of a quote or invoice in the running window, for the desktop tests
// (bundled by financial_document_in_page.ts).
import { createRoot } from 'react-dom/client';
import { FinancialDocument, type FinancialDocumentProps } from '../../src/finance/pdf/FinancialDocument';

export function show_financial_document(props: Omit<FinancialDocumentProps, 'onClose'>): void {
  const container = document.createElement('div');
  container.id = 'financial-document-under-test';
  document.body.append(container);
  const root = createRoot(container);
  root.render(
    <FinancialDocument
      {...props}
      onClose={() => {
        root.unmount();
        container.remove();
      }}
    />,
  );
}
