// Facts about files of the page that are fixed when the page is built: the texts of the legal
// documents with the SHA-256 of each (the hosted backend checks acceptances against the same
// hashes), and the checksums and sizes of the installers served with the site. The page imports
// them as virtual modules, so that nothing is computed, or can differ, in the browser.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { basename, extname, join } from 'node:path';
import type { Plugin } from 'vite';

export const LEGAL_DOCUMENTS_MODULE = 'virtual:ostrabel/legal-documents';
export const BETA_INSTALLERS_MODULE = 'virtual:ostrabel/beta-installers';

export interface BuiltFile {
  name: string;
  sha256: string;
  bytes: number;
}

export function sha256_hex(bytes: Buffer | string): string {
  return createHash('sha256').update(bytes).digest('hex');
}

/** Each document's text by its id (the file name without ".md"), with its SHA-256. */
export function read_legal_documents(dir: string): Record<string, { body: string; sha256: string }> {
  const documents: Record<string, { body: string; sha256: string }> = {};
  for (const name of readdirSync(dir)
    .filter((file) => file.endsWith('.md'))
    .sort()) {
    const bytes = readFileSync(join(dir, name));
    documents[basename(name, '.md')] = { body: bytes.toString('utf8'), sha256: sha256_hex(bytes) };
  }
  return documents;
}

/** The installers of a folder (.exe and .msi), in name order. */
export function read_installers(dir: string): BuiltFile[] {
  return readdirSync(dir)
    .filter((name) => ['.exe', '.msi'].includes(extname(name)))
    .sort()
    .map((name) => {
      const bytes = readFileSync(join(dir, name));
      return { name, sha256: sha256_hex(bytes), bytes: bytes.length };
    });
}

export interface BuiltFactsPaths {
  legalDocuments: string;
  betaInstallers: string;
}

export function builtFacts(paths: BuiltFactsPaths): Plugin {
  const resolved = (id: string) => `\0${id}`;
  return {
    name: 'ostrabel-built-facts',
    resolveId(id) {
      return id === LEGAL_DOCUMENTS_MODULE || id === BETA_INSTALLERS_MODULE ? resolved(id) : null;
    },
    load(id) {
      if (id === resolved(LEGAL_DOCUMENTS_MODULE)) {
        for (const name of readdirSync(paths.legalDocuments)) this.addWatchFile(join(paths.legalDocuments, name));
        return `export default ${JSON.stringify(read_legal_documents(paths.legalDocuments))};`;
      }
      if (id === resolved(BETA_INSTALLERS_MODULE)) {
        for (const name of readdirSync(paths.betaInstallers)) this.addWatchFile(join(paths.betaInstallers, name));
        return `export default ${JSON.stringify(read_installers(paths.betaInstallers))};`;
      }
      return null;
    },
  };
}
