// Our own PDF writer: PDF 1.4, every byte ASCII, US Letter pages of text lines in the standard
// Helvetica font, each line in its own text block at an absolute position, and a cross-reference
// table whose offsets are counted while the file is written.
import { pdf_document_lines } from './document_lines';
import type { FinancialDocumentInput } from './document_input';
import { pdf_ascii_text } from './pdf_text';

export const PDF_LINES_PER_PAGE = 45;
const PAGE_WIDTH = 612;
const PAGE_HEIGHT = 792;
const LEFT = 54;
const TOP_LINE_Y = 738;
const LINE_HEIGHT = 15;

/** Font size of line `index` of page `page`: a large title, two smaller headings, then text. */
function font_size(page: number, index: number): number {
  if (page === 0 && index === 0) return 18;
  if (page === 0 && index <= 2) return 12;
  return 10;
}

/** A page's content stream: one text block per line, at its own position. */
function page_content(lines: readonly string[], page: number): string {
  const blocks = lines.map((line, index) => {
    const y = TOP_LINE_Y - LINE_HEIGHT * index;
    const next = index < lines.length - 1 ? '0 0 Td' : '';
    return `/F1 ${font_size(page, index)} Tf ${LEFT} ${y} Td (${pdf_ascii_text(line)}) Tj ${next}`;
  });
  return `BT\n${blocks.join('\nET\nBT\n')}\nET`;
}

/** Appends ASCII text as bytes and knows how many bytes have been written so far. */
class AsciiWriter {
  private chunks: Uint8Array[] = [];
  private written = 0;

  get offset(): number {
    return this.written;
  }

  write(text: string): void {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      // Every text reaching the file passed pdf_ascii_text or is the writer's own.
      if (code > 0x7f) throw new Error('The PDF writer was given a character outside ASCII.');
      bytes[i] = code;
    }
    this.chunks.push(bytes);
    this.written += bytes.length;
  }

  bytes(): Uint8Array<ArrayBuffer> {
    const out = new Uint8Array(this.written);
    let at = 0;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }
}

/** The PDF of text lines, 45 a page; no lines give one empty page. */
export function pdf_from_lines(lines: readonly string[]): Uint8Array<ArrayBuffer> {
  const pages: string[][] = [];
  for (let start = 0; start < lines.length; start += PDF_LINES_PER_PAGE) {
    pages.push(lines.slice(start, start + PDF_LINES_PER_PAGE));
  }
  if (pages.length === 0) pages.push([]);

  const page_object = (page: number) => 4 + 2 * page;
  const bodies: string[] = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${pages.map((_, page) => `${page_object(page)} 0 R`).join(' ')}] /Count ${pages.length} >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  pages.forEach((page_lines, page) => {
    const content = page_content(page_lines, page);
    bodies.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${PAGE_WIDTH} ${PAGE_HEIGHT}] ` +
        `/Resources << /Font << /F1 3 0 R >> >> /Contents ${page_object(page) + 1} 0 R >>`,
      // The content is ASCII, so its length in characters is its length in bytes.
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    );
  });

  const out = new AsciiWriter();
  out.write('%PDF-1.4\n%Ostrabel\n');
  const offsets: number[] = [];
  bodies.forEach((body, index) => {
    offsets.push(out.offset);
    out.write(`${index + 1} 0 obj\n${body}\nendobj\n`);
  });
  const xref = out.offset;
  const size = bodies.length + 1;
  out.write(`xref\n0 ${size}\n0000000000 65535 f \n`);
  for (const offset of offsets) out.write(`${String(offset).padStart(10, '0')} 00000 n \n`);
  out.write(`trailer\n<< /Size ${size} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return out.bytes();
}

/** The PDF file of a quote or invoice. */
export function build_pdf(input: FinancialDocumentInput): Uint8Array<ArrayBuffer> {
  return pdf_from_lines(pdf_document_lines(input));
}
