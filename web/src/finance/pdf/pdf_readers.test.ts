// @vitest-environment node
// The PDFs as outside programs read them: qpdf's structural check and poppler's text reader.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { pdf_document_lines } from './document_lines';
import type { FinancialDocumentInput } from './document_input';
import { pdf_ascii_text } from './pdf_text';
import { build_pdf, pdf_from_lines } from './pdf_writer';
import { bare_quote, harbor_invoice, long_invoice, unicode_quote } from './test_support/documents';

const folder = mkdtempSync(join(tmpdir(), 'ostrabel-pdf-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

function write(name: string, bytes: Uint8Array): string {
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
}

/** The text lines poppler reads from the file, empty ones left out. */
function text_lines(path: string): string[] {
  return execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.replace(/\f/g, '').trimEnd())
    .filter((line) => line !== '');
}

/**
 * What a reader shows of a written line: the ASCII text without its escapes, with the
 * apostrophe and grave accent as the standard font's own curly quotes.
 */
function as_read(line: string): string {
  return pdf_ascii_text(line).replace(/\\(.)/g, '$1').replace(/'/g, '\u2019').replace(/`/g, '\u2018');
}

const fixtures: [string, FinancialDocumentInput][] = [
  ['invoice', harbor_invoice()],
  ['yen invoice', harbor_invoice('JPY')],
  ['quote without items', bare_quote()],
  ['texts to escape', unicode_quote()],
  ['invoice of 300 items', long_invoice(300)],
];

describe('outside PDF readers', () => {
  it.each(fixtures)('qpdf finds no fault in the %s, and pdftotext reads its lines', (name, input) => {
    const path = write(`${name.replace(/\W+/g, '-')}.pdf`, build_pdf(input));
    const check = spawnSync('qpdf', ['--check', path], { encoding: 'utf8' });
    expect(check.stderr).toBe('');
    expect(check.stdout).toContain('No syntax or stream encoding errors found');
    expect(check.status).toBe(0);
    const expected = pdf_document_lines(input)
      .filter((line) => line !== '')
      .map(as_read);
    expect(text_lines(path)).toEqual(expected);
  });

  it('reads the escaped and replaced texts as plain text', () => {
    const path = write('texts.pdf', build_pdf(unicode_quote()));
    const lines = text_lines(path);
    expect(lines.slice(0, 2)).toEqual(['Cafe Nandu (Coffee) \\ Tea', 'Quote #DRAFT']);
    expect(lines).toContain('Zoe "Zed" O\u2019Neil');
    expect(lines).toContain('Cafe - \u2019deluxe\u2019 (2) | 2 | EUR 4.50 | EUR 9.00');
    expect(lines).toContain('Gift card ? (1) ... | 1 | EUR 10.00 | EUR 10.00');
  });

  it('accepts an empty document as one blank page', () => {
    const path = write('empty.pdf', pdf_from_lines([]));
    expect(spawnSync('qpdf', ['--check', path]).status).toBe(0);
    expect(execFileSync('pdfinfo', [path], { encoding: 'utf8' })).toMatch(/Pages:\s+1\n/);
    expect(text_lines(path)).toEqual([]);
  });
});
