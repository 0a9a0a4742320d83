import type { FinancialDocumentInput } from './document_input';

/**
 * "<business>-<type>-<number>.pdf" in lower case, every run of characters other than a-z and
 * 0-9 a single "-" (letters outside a-z are not transliterated), no "-" at either end; "draft"
 * without a number, and the type alone when nothing else is left.
 */
export function pdf_file_name(
  input: Pick<FinancialDocumentInput, 'businessName' | 'documentType' | 'documentNumber'>,
): string {
  const type = input.documentType.toLowerCase();
  const stem = `${input.businessName}-${input.documentType}-${input.documentNumber || 'draft'}`
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return `${stem || type}.pdf`;
}
