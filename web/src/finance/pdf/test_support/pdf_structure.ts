// Reads back what the PDF writer wrote, for tests: objects by number with their byte offsets,
// the cross-reference table, the trailer and each page's content stream.

export interface PdfObject {
  number: number;
  offset: number;
  body: string;
}

export interface PdfStructure {
  text: string;
  objects: PdfObject[];
  xref_offset: number;
  /** The lines of the cross-reference table after its "0 <size>" line, each with its line feed. */
  xref_entries: string[];
  trailer: string;
  startxref: number;
}

export function ascii(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) {
    if (byte > 0x7f) throw new Error(`Byte ${byte} is not ASCII`);
    text += String.fromCharCode(byte);
  }
  return text;
}

export function read_pdf(bytes: Uint8Array): PdfStructure {
  const text = ascii(bytes);
  const objects: PdfObject[] = [];
  const object_pattern = /(?<=^|\n)(\d+) 0 obj\n([\s\S]*?)\nendobj\n/g;
  for (let match = object_pattern.exec(text); match; match = object_pattern.exec(text)) {
    objects.push({ number: Number(match[1]), offset: match.index, body: match[2] });
  }
  const xref_offset = text.lastIndexOf('\nxref\n') + 1;
  const after_xref = text.slice(xref_offset);
  const [, size_line, ...rest] = after_xref.split('\n');
  const size = Number(size_line.split(' ')[1]);
  const xref_entries = rest.slice(0, size).map((line) => `${line}\n`);
  const trailer_at = text.indexOf('trailer\n', xref_offset);
  const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(text)?.[1]);
  return { text, objects, xref_offset, xref_entries, trailer: text.slice(trailer_at), startxref };
}

/** The content streams of the pages, in page order, with the length each declares. */
export function page_streams(pdf: PdfStructure): { declared: number; content: string }[] {
  const kids = /\/Kids \[([^\]]*)\]/.exec(pdf.objects.find((o) => o.number === 2)?.body ?? '')?.[1] ?? '';
  return [...kids.matchAll(/(\d+) 0 R/g)].map(([, page]) => {
    const page_body = pdf.objects.find((o) => o.number === Number(page))?.body ?? '';
    const contents = Number(/\/Contents (\d+) 0 R/.exec(page_body)?.[1]);
    const body = pdf.objects.find((o) => o.number === contents)?.body ?? '';
    const match = /^<< \/Length (\d+) >>\nstream\n([\s\S]*)\nendstream$/.exec(body);
    return { declared: Number(match?.[1]), content: match?.[2] ?? '' };
  });
}
