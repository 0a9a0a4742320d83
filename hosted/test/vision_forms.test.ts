// The pieces of the photo service that need no database: reading a form upload, telling a
// picture by its bytes, and signing photo links.
import { describe, expect, it } from 'vitest';
import { photo_type } from '../src/vision/images.js';
import { check_photo_link, photo_link_query } from '../src/vision/links.js';
import { FormError, form_boundary, read_form } from '../src/vision/multipart.js';
import { HEIC, PNG, WEBP, form_body, jpeg } from './vision_fixtures.js';

describe('form uploads', () => {
  it.each([
    ['multipart/form-data; boundary=abc', 'abc'],
    ['Multipart/Form-Data;boundary="a b;c"', 'a b;c'],
    ['multipart/form-data; charset=utf-8; boundary=xyz', 'xyz'],
    ['multipart/form-data', null],
    ['application/json; boundary=abc', null],
  ])('%s has the boundary %s', (type, boundary) => {
    expect(form_boundary(type)).toBe(boundary);
  });

  it('reads the fields and the file, the file bytes exactly as sent (CRLF inside kept)', () => {
    const file = Buffer.concat([jpeg(), Buffer.from('\r\n--not-the-boundary\r\n')]);
    const form = form_body(
      [
        { name: 'caption', value: 'Pipe – rusted' },
        { name: 'file', value: file, filename: 'a.jpg', type: 'image/jpeg' },
      ],
      'XyZ',
    );
    const read = read_form(form.body, 'XyZ');
    expect(read.fields.get('caption')).toBe('Pipe – rusted');
    expect(read.files.get('file')?.bytes.equals(file)).toBe(true);
    expect(read.files.get('file')?.name).toBe('a.jpg');
  });

  it.each([
    ['a body cut short', (b: Buffer) => b.subarray(0, b.length - 8), 'The form ends before its last boundary.'],
    [
      'another boundary',
      (b: Buffer) => Buffer.concat([Buffer.from('--other\r\n'), b]),
      'The form does not start with its boundary.',
    ],
  ])('refuses %s', (_name, change, message) => {
    const form = form_body([{ name: 'caption', value: 'x' }], 'B');
    expect(() => read_form(change(form.body), 'B')).toThrow(new FormError(message));
  });

  it('refuses a field sent twice, a part without a name and too many parts', () => {
    const twice = form_body(
      [
        { name: 'a', value: '1' },
        { name: 'a', value: '2' },
      ],
      'B',
    );
    expect(() => read_form(twice.body, 'B')).toThrow('The form sends a twice.');
    const nameless = Buffer.from('--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--\r\n');
    expect(() => read_form(nameless, 'B')).toThrow('A form part has no name.');
    const many = form_body(
      Array.from({ length: 17 }, (_, n) => ({ name: `f${n}`, value: 'x' })),
      'B',
    );
    expect(() => read_form(many.body, 'B')).toThrow('The form has too many parts.');
  });
});

describe('pictures by their bytes', () => {
  it.each([
    ['JPEG', jpeg(), 'image/jpeg'],
    ['PNG', PNG, 'image/png'],
    ['WebP', WEBP, 'image/webp'],
    ['HEIC', HEIC, null],
    ['text named .jpg', Buffer.from('hello, not a picture'), null],
    ['two JPEG bytes only', Buffer.from([0xff, 0xd8]), null],
  ])('%s reads as %s', (_name, bytes, type) => {
    expect(photo_type(bytes)).toBe(type);
  });
});

describe('photo links', () => {
  const secret = Buffer.alloc(32, 7);
  const photo = '0b6f1c9e-8a43-4c1e-9d5e-3f1a2b3c4d5e';
  const made_at = Date.UTC(2026, 11, 15, 9, 0, 0);

  it('works until the 600th second after it was made, not at it', () => {
    const params = new URLSearchParams(photo_link_query(secret, photo, made_at));
    expect(check_photo_link(secret, params, made_at + 599_999)).toEqual({ ok: true, photo_id: photo });
    expect(check_photo_link(secret, params, made_at + 600_000)).toEqual({ ok: false, expired: true });
  });

  it('is refused under another secret, for another photo, or with a changed time', () => {
    const params = new URLSearchParams(photo_link_query(secret, photo, made_at));
    expect(check_photo_link(Buffer.alloc(32, 8), params, made_at)).toEqual({ ok: false, expired: false });
    const other = new URLSearchParams(params);
    other.set('photo', '1b6f1c9e-8a43-4c1e-9d5e-3f1a2b3c4d5e');
    expect(check_photo_link(secret, other, made_at)).toEqual({ ok: false, expired: false });
    const longer = new URLSearchParams(params);
    longer.set('expires', String(Number(params.get('expires')) + 1));
    expect(check_photo_link(secret, longer, made_at)).toEqual({ ok: false, expired: false });
  });
});
