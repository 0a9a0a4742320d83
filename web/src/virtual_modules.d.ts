// Modules the build makes (web/vite/built_facts.ts).

declare module 'virtual:ostrabel/legal-documents' {
  /** Each built-in legal document's text by its id, with the SHA-256 of its UTF-8 bytes. */
  const documents: Record<string, { body: string; sha256: string }>;
  export default documents;
}

declare module 'virtual:ostrabel/beta-installers' {
  /** The beta installers served with the site, in name order. */
  const installers: { name: string; sha256: string; bytes: number }[];
  export default installers;
}
