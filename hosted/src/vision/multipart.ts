// A multipart/form-data body, read whole (its size was limited before it was read): the named
// fields as texts and at most one file. Anything malformed is refused, never guessed at.
export interface FormFile {
  name: string;
  /** The type the browser claimed; not trusted for what the bytes are. */
  content_type: string;
  bytes: Buffer;
}

export interface UploadForm {
  fields: Map<string, string>;
  files: Map<string, FormFile>;
}

export class FormError extends Error {}

const MAX_PARTS = 16;
const MAX_FIELD_BYTES = 4096;
const MAX_HEADER_BYTES = 2048;

/** The boundary of a multipart/form-data content type, or null for any other type. */
export function form_boundary(content_type: string): string | null {
  const match = /^\s*multipart\/form-data\s*;(.*)$/i.exec(content_type);
  if (!match) return null;
  const param = /(?:^|;)\s*boundary\s*=\s*(?:"([^"]{1,70})"|([^\s;"]{1,70}))/i.exec(match[1]);
  return param ? (param[1] ?? param[2]) : null;
}

function disposition(headers: string): { name: string; filename: string | null; type: string } {
  let name: string | null = null;
  let filename: string | null = null;
  let type = '';
  for (const line of headers.split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon < 0) throw new FormError('A form part has a malformed header.');
    const key = line.slice(0, colon).trim().toLowerCase();
    const value = line.slice(colon + 1).trim();
    if (key === 'content-type') type = value.toLowerCase();
    if (key !== 'content-disposition') continue;
    if (!/^form-data\s*(;|$)/i.test(value)) throw new FormError('A form part is not form data.');
    const n = /;\s*name="([^"]*)"/i.exec(value);
    const f = /;\s*filename="([^"]*)"/i.exec(value);
    name = n ? n[1] : null;
    filename = f ? f[1] : null;
  }
  if (name === null || name === '') throw new FormError('A form part has no name.');
  return { name, filename, type };
}

export function read_form(body: Buffer, boundary: string): UploadForm {
  const fields = new Map<string, string>();
  const files = new Map<string, FormFile>();
  const opening = Buffer.from(`--${boundary}`);
  const separator = Buffer.from(`\r\n--${boundary}`);
  if (!body.subarray(0, opening.length).equals(opening))
    throw new FormError('The form does not start with its boundary.');
  let at = opening.length;
  for (let parts = 0; ; parts += 1) {
    // After a boundary: "--" ends the form, CRLF starts a part.
    if (body.toString('latin1', at, at + 2) === '--') return { fields, files };
    if (parts >= MAX_PARTS) throw new FormError('The form has too many parts.');
    if (body.toString('latin1', at, at + 2) !== '\r\n') throw new FormError('The form is malformed.');
    at += 2;
    const header_end = body.indexOf('\r\n\r\n', at, 'latin1');
    if (header_end < 0 || header_end - at > MAX_HEADER_BYTES)
      throw new FormError('A form part has no end to its headers.');
    const { name, filename, type } = disposition(body.toString('utf8', at, header_end));
    const start = header_end + 4;
    const end = body.indexOf(separator, start);
    if (end < 0) throw new FormError('The form ends before its last boundary.');
    if (fields.has(name) || files.has(name)) throw new FormError(`The form sends ${name} twice.`);
    const bytes = body.subarray(start, end);
    if (filename !== null) files.set(name, { name: filename, content_type: type, bytes });
    else {
      if (bytes.length > MAX_FIELD_BYTES) throw new FormError(`The form field ${name} is too long.`);
      fields.set(name, bytes.toString('utf8'));
    }
    at = end + separator.length;
  }
}
