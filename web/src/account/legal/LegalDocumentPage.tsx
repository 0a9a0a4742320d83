// One legal document of the set built into the page, by its id.
export function LegalDocumentPage({ id }: { id: string }) {
  return <main id="main-content" className="legal-document-page" data-document-id={id} />;
}
