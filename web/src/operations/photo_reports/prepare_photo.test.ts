import { describe, expect, it } from 'vitest';
import { prepare_photo, prepared_size, type PhotoCodec } from './prepare_photo';
import { photo_digest } from './photo_digest';

function file_of(size: number, type: string): Blob {
  // A sparse stand-in: only size and type matter before decoding.
  return { size, type, arrayBuffer: async () => new ArrayBuffer(0) } as unknown as Blob;
}

function codec(width: number, height: number, out: Blob | null | 'no-surface' = new Blob(['jpeg'])) {
  const drawn: Array<[number, number, number]> = [];
  const fake: PhotoCodec = {
    decode: async () => ({ width, height }),
    encode: async (_picture, w, h, quality) => {
      drawn.push([w, h, quality]);
      return out;
    },
  };
  return { fake, drawn };
}

describe('prepare_photo', () => {
  it.each([
    ['image/heic', 1000, 'Choose a JPEG, PNG, or WebP photo. Convert HEIC photos to JPEG first.'],
    ['', 1000, 'Choose a JPEG, PNG, or WebP photo. Convert HEIC photos to JPEG first.'],
    ['image/jpeg', 0, 'Choose a photo smaller than 25 MB.'],
    ['image/png', 26_214_401, 'Choose a photo smaller than 25 MB.'],
  ])('refuses a %s file of %i bytes', async (type, size, message) => {
    await expect(prepare_photo(file_of(size, type), codec(100, 100).fake)).rejects.toThrow(message);
  });

  it.each(['image/jpeg', 'image/png', 'image/webp'])('takes a %s of exactly 25 MiB', async (type) => {
    const prepared = await prepare_photo(file_of(26_214_400, type), codec(100, 100).fake);
    expect(prepared.name).toBe('visit-photo.jpg');
    expect(prepared.type).toBe('image/jpeg');
  });

  it.each([
    [4000, 3000, 1600, 1200],
    [3000, 4000, 1200, 1600],
    [1200, 800, 1200, 800],
    [1600, 1600, 1600, 1600],
    [1601, 10, 1600, 10],
    [10000, 1, 1600, 1],
  ])('draws %ix%i at %ix%i', async (width, height, out_width, out_height) => {
    expect(prepared_size(width, height)).toEqual({ width: out_width, height: out_height });
    const { fake, drawn } = codec(width, height);
    await prepare_photo(file_of(5000, 'image/jpeg'), fake);
    expect(drawn).toEqual([[out_width, out_height, 0.86]]);
  });

  it.each([
    ['no drawing surface', 'no-surface' as const, 'This browser could not prepare the photo.'],
    ['a failed encoding', null, 'Could not prepare the photo.'],
    ['an empty result', new Blob([]), 'Could not prepare the photo.'],
    [
      'a result above 5 MiB',
      new Blob([new Uint8Array(5 * 1024 * 1024 + 1)]),
      'The photo is still too large. Choose a smaller image.',
    ],
  ])('fails on %s', async (_case, out, message) => {
    await expect(prepare_photo(file_of(5000, 'image/webp'), codec(800, 600, out).fake)).rejects.toThrow(message);
  });

  it('keeps a result of exactly 5 MiB', async () => {
    const out = new Blob([new Uint8Array(5 * 1024 * 1024)]);
    expect((await prepare_photo(file_of(5000, 'image/jpeg'), codec(800, 600, out).fake)).size).toBe(5 * 1024 * 1024);
  });

  it('reports an undecodable picture as not prepared', async () => {
    const broken: PhotoCodec = { decode: () => Promise.reject(new Error('bad')), encode: async () => null };
    await expect(prepare_photo(file_of(5000, 'image/jpeg'), broken)).rejects.toThrow('Could not prepare the photo.');
  });
});

describe('photo_digest', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  ])('hashes %j as lower-case hex', async (text, digest) => {
    expect(await photo_digest(new Blob([text]))).toBe(digest);
  });
});
