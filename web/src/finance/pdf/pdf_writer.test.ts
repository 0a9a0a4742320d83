import { describe, expect, it } from 'vitest';
import { pdf_document_lines } from './document_lines';
import { build_pdf, pdf_from_lines } from './pdf_writer';
import { harbor_invoice, long_invoice, unicode_quote } from './test_support/documents';
import { ascii, page_streams, read_pdf } from './test_support/pdf_structure';

const numbered = (count: number) => Array.from({ length: count }, (_, i) => `Line ${i + 1}`);

describe('the PDF file', () => {
  it.each([
    ['no lines', []],
    ['one line', ['Only']],
    ['45 lines', numbered(45)],
    ['46 lines', numbered(46)],
    ['an invoice', pdf_document_lines(harbor_invoice())],
    ['texts to escape', pdf_document_lines(unicode_quote())],
    ['200 items', pdf_document_lines(long_invoice(200))],
  ])(
    'of %s: header, objects, a 20-byte cross-reference entry per object pointing at it, and the trailer',
    (_, lines) => {
      const bytes = pdf_from_lines(lines);
      const pdf = read_pdf(bytes);
      expect(pdf.text.startsWith('%PDF-1.4\n%Ostrabel\n')).toBe(true);
      const pages = Math.max(1, Math.ceil(lines.length / 45));
      const count = 3 + 2 * pages;
      expect(pdf.objects.map((o) => o.number)).toEqual(Array.from({ length: count }, (_, i) => i + 1));
      expect(pdf.text.slice(pdf.xref_offset)).toMatch(new RegExp(`^xref\\n0 ${count + 1}\\n0000000000 65535 f \\n`));
      expect(pdf.xref_entries).toHaveLength(count + 1);
      for (const entry of pdf.xref_entries) expect(entry).toHaveLength(20);
      pdf.xref_entries.slice(1).forEach((entry, index) => {
        expect(entry).toMatch(/^\d{10} 00000 n \n$/);
        const offset = Number(entry.slice(0, 10));
        expect(offset).toBe(pdf.objects[index].offset);
        expect(pdf.text.slice(offset, offset + `${index + 1} 0 obj\n`.length)).toBe(`${index + 1} 0 obj\n`);
      });
      expect(pdf.trailer).toBe(`trailer\n<< /Size ${count + 1} /Root 1 0 R >>\nstartxref\n${pdf.xref_offset}\n%%EOF\n`);
      expect(pdf.startxref).toBe(pdf.xref_offset);
      expect(pdf.objects[0].body).toBe('<< /Type /Catalog /Pages 2 0 R >>');
      const kids = Array.from({ length: pages }, (_, u) => `${4 + 2 * u} 0 R`).join(' ');
      expect(pdf.objects[1].body).toBe(`<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
      expect(pdf.objects[2].body).toBe('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
      for (let u = 0; u < pages; u += 1) {
        expect(pdf.objects[3 + 2 * u].body).toBe(
          `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * u} 0 R >>`,
        );
      }
      for (const stream of page_streams(pdf)) expect(stream.declared).toBe(stream.content.length);
    },
  );

  it('puts 45 lines on a page: a 46th starts page 2 at the top in size 10', () => {
    const [first, second] = page_streams(read_pdf(pdf_from_lines(numbered(46))));
    expect(
      first.content.startsWith(
        'BT\n/F1 18 Tf 54 738 Td (Line 1) Tj 0 0 Td\nET\nBT\n/F1 12 Tf 54 723 Td (Line 2) Tj 0 0 Td\nET\nBT\n/F1 12 Tf 54 708 Td (Line 3) Tj 0 0 Td\nET\nBT\n/F1 10 Tf 54 693 Td (Line 4)',
      ),
    ).toBe(true);
    expect(first.content.endsWith('/F1 10 Tf 54 78 Td (Line 45) Tj \nET')).toBe(true);
    expect(second.content).toBe('BT\n/F1 10 Tf 54 738 Td (Line 46) Tj \nET');
  });

  it('writes one empty page for no lines', () => {
    const pdf = read_pdf(pdf_from_lines([]));
    expect(page_streams(pdf)).toEqual([{ declared: 6, content: 'BT\n\nET' }]);
  });

  it('writes texts as escaped ASCII and counts the stream in bytes', () => {
    const bytes = build_pdf(unicode_quote());
    const [page] = page_streams(read_pdf(bytes));
    expect(page.content).toContain("(Cafe - 'deluxe' \\(2\\) | 2 | EUR 4.50 | EUR 9.00) Tj");
    expect(page.content).toContain('(Gift card ? \\(1\\) ... | 1 | EUR 10.00 | EUR 10.00) Tj');
    expect(page.content).toContain('(Cafe Nandu \\(Coffee\\) \\\\ Tea) Tj');
    expect(page.content).toContain('(Zoe "Zed" O\'Neil) Tj');
    expect(() => ascii(bytes)).not.toThrow();
  });

  it('writes a 200-character word on one line of its own', () => {
    const word = 'W'.repeat(200);
    const [page] = page_streams(read_pdf(pdf_from_lines(['Title', word])));
    expect(page.content).toContain(`/F1 12 Tf 54 723 Td (${word}) Tj \nET`);
  });

  it('writes 5,000 items across pages in order', () => {
    const lines = pdf_document_lines(long_invoice(5000));
    const streams = page_streams(read_pdf(build_pdf(long_invoice(5000))));
    expect(streams).toHaveLength(Math.ceil(lines.length / 45));
    const written = streams.flatMap((s) => [...s.content.matchAll(/\((.*?)\) Tj/g)].map((m) => m[1]));
    expect(written).toHaveLength(lines.length);
    expect(written[lines.length - 1]).toBe('Generated locally with Ostrabel.');
  });
});
