// Printing and PDF downloads of the desktop program: a print of a page showing a quote or
// invoice holds the document and not its toolbar, and the document's PDF download lands in the
// download folder as a file that PDF readers accept. Driven by automation, the program prints
// to a PDF file in the download folder instead of showing the print dialog.
import { execFileSync, spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HARBOR_CONTACT, HARBOR_INVOICE } from '../../src/finance/pdf/test_support/documents';
import { load_financial_document } from './financial_document_in_page';
import { startDesktop, type Desktop } from './harness';
import { page_driver } from './page_driver';

interface Finished {
  name: string;
  path: string;
  ok: boolean;
  error: string;
}

function qpdf_check(path: string) {
  return spawnSync('qpdf', ['--check', path], { encoding: 'utf8' });
}

function pdf_text(path: string): string {
  return execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
}

describe('printing and PDF downloads on the desktop', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
    await load_financial_document(app);
  });
  afterAll(async () => {
    await app?.close();
  });
  const { find, shows } = page_driver(() => app);

  // Runs `action` in the page once it listens for the host's report of a finished file named
  // `name`, and answers that report.
  async function finished_file(name: string, action: string): Promise<Finished> {
    return app.executeAsync<Finished>(
      `const done = arguments[arguments.length - 1];
       const name = arguments[0];
       Promise.resolve(
         window.__OSTRABEL_HOST__.listen('desktop-download-finished', (payload) => {
           if (payload && payload.name === name) done(payload);
         }),
       ).then(() => { ${action} });`,
      [name],
    );
  }

  async function show_invoice(): Promise<void> {
    await app.execute(
      `document.getElementById('financial-document-under-test')?.remove();
       window.__ostrabel_finance.show_financial_document(arguments[0]);`,
      [
        {
          workspace: { id: 'ws_print', name: 'Harbor Plumbing' },
          moduleId: 'invoices',
          currency: 'USD',
          record: HARBOR_INVOICE,
          contact: HARBOR_CONTACT,
        },
      ],
    );
    await find('//button[normalize-space()="Download PDF"]');
  }

  it('prints only the document of a page that shows one, without its toolbar', async () => {
    await show_invoice();
    const printed = await finished_file(
      'ostrabel-print.pdf',
      `setTimeout(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Print').click(), 0);`,
    );
    expect(printed.error).toBe('');
    expect(printed.ok).toBe(true);
    expect(printed.path).toBe(join(app.downloadDir, 'ostrabel-print.pdf'));
    expect(qpdf_check(printed.path).status).toBe(0);
    const text = pdf_text(printed.path);
    // Letter-spaced headings come out of the reader with stray blanks: compared without blanks.
    const squeezed = text.replace(/\s+/g, '');
    for (const part of ['OSTRABEL', 'HarborPlumbing', '#INV-1042', 'BILLTO', 'ReyesPropertyGroup', 'DETAILS']) {
      expect(squeezed).toContain(part);
    }
    expect(text).toMatch(/Copper (fi|\ufb01)ttings\s+2\.5\s+\$18\.40\s+\$46\.00/);
    expect(text).toMatch(/Balance due\s+\$1,158\.41/);
    expect(text).toContain('Thank you for your business.');
    for (const toolbar of ['DownloadPDF', 'Print', 'Close']) expect(squeezed).not.toContain(toolbar);
  });

  it('saves the PDF download in the download folder, where PDF readers accept it', async () => {
    await show_invoice();
    const saved = await finished_file(
      'harbor-plumbing-invoice-inv-1042.pdf',
      `[...document.querySelectorAll('button')].find((b) => b.textContent === 'Download PDF').click();`,
    );
    expect(saved).toEqual({
      name: 'harbor-plumbing-invoice-inv-1042.pdf',
      path: join(app.downloadDir, 'harbor-plumbing-invoice-inv-1042.pdf'),
      ok: true,
      error: '',
    });
    expect(readdirSync(app.downloadDir)).toContain('harbor-plumbing-invoice-inv-1042.pdf');
    const check = qpdf_check(saved.path);
    expect(check.stdout).toContain('No syntax or stream encoding errors found');
    expect(check.status).toBe(0);
    const lines = pdf_text(saved.path);
    expect(lines).toContain('Invoice #INV-1042');
    expect(lines).toContain('Balance due: USD 1158.41');
    // The page says where it went.
    await shows(`Saved to ${saved.path}`);
  });
});
