// Preparing job photos in Chromium: eight 4000 x 3000 camera pictures through `prepare_photo`
// (decode, scale to 1600 px on white, JPEG 0.86) and their SHA-256, as the report editor does
// before an upload; beside decoding the same pictures alone. Prints the page time and the bytes
// in and out; nothing is asserted.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { bench, describe } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../e2e/support/chromium';
import { startStaticServer, type StaticServer } from '../e2e/support/static_server';
import { bench_options, once, print_figures, record_sample } from './timing';

const PHOTOS = 8;
const MEASURE = `photos: prepare ${PHOTOS} photos of 4000 x 3000`;

/** A module of the page's own source, compiled for the browser (it imports nothing). */
function page_module(path: string): string {
  const source = readFileSync(fileURLToPath(new URL(path, import.meta.url)), 'utf8');
  return ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
}

const chromium = once(async () => {
  const server: StaticServer = await startStaticServer();
  const browser: Browser = await launchChromium();
  const page: Page = await (await browser.newContext()).newPage();
  await page.goto(`${server.origin}/`);
  const modules = {
    prepare: page_module('../src/operations/photo_reports/prepare_photo.ts'),
    digest: page_module('../src/operations/photo_reports/photo_digest.ts'),
  };
  // Eight camera-like pictures: a gradient under fine noise, so that JPEG has detail to keep.
  const bytes_in = await page.evaluate(
    async ({ count, prepare, digest }) => {
      const scope = window as unknown as Record<string, unknown>;
      // The import is written as text so that this file's own module loader leaves it alone.
      // eslint-disable-next-line @typescript-eslint/no-implied-eval -- loads the compiled page module
      const load = new Function(
        'code',
        "return import(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })))",
      ) as (code: string) => Promise<unknown>;
      scope.photo_modules = { prepare: await load(prepare), digest: await load(digest) };
      const files: File[] = [];
      for (let index = 0; index < count; index += 1) {
        const canvas = new OffscreenCanvas(4000, 3000);
        const context = canvas.getContext('2d')!;
        const gradient = context.createLinearGradient(0, 0, 4000, 3000);
        gradient.addColorStop(0, `hsl(${index * 40}, 60%, 35%)`);
        gradient.addColorStop(1, `hsl(${index * 40 + 120}, 50%, 70%)`);
        context.fillStyle = gradient;
        context.fillRect(0, 0, 4000, 3000);
        const noise = context.getImageData(0, 0, 4000, 3000);
        let seed = 17 + index;
        for (let at = 0; at < noise.data.length; at += 4) {
          seed = (seed * 1103515245 + 12345) & 0x7fffffff;
          const shift = (seed % 48) - 24;
          noise.data[at] += shift;
          noise.data[at + 1] += shift;
          noise.data[at + 2] += shift;
        }
        context.putImageData(noise, 0, 0);
        const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.92 });
        files.push(new File([blob], `camera-${index}.jpg`, { type: 'image/jpeg' }));
      }
      scope.photo_files = files;
      return files.reduce((sum, file) => sum + file.size, 0);
    },
    { count: PHOTOS, ...modules },
  );
  return { server, browser, page, bytes_in };
});

async function close_chromium() {
  const { browser, server } = await chromium();
  await browser.close();
  await server.close();
}

interface PageRun {
  prepare_ms: number;
  decode_ms: number;
  bytes_out: number;
  largest_side: number;
}

async function run_in_page(page: Page): Promise<PageRun> {
  return page.evaluate(async () => {
    const scope = window as unknown as {
      photo_files: File[];
      photo_modules: {
        prepare: { prepare_photo: (file: Blob) => Promise<File> };
        digest: { photo_digest: (blob: Blob) => Promise<string> };
      };
    };
    const { prepare_photo } = scope.photo_modules.prepare;
    const { photo_digest } = scope.photo_modules.digest;
    let start = performance.now();
    let bytes_out = 0;
    let largest_side = 0;
    for (const file of scope.photo_files) {
      const prepared = await prepare_photo(file);
      await photo_digest(prepared);
      bytes_out += prepared.size;
      const bitmap = await createImageBitmap(prepared);
      largest_side = Math.max(largest_side, bitmap.width, bitmap.height);
      bitmap.close();
    }
    const prepare_ms = performance.now() - start;
    start = performance.now();
    for (const file of scope.photo_files) (await createImageBitmap(file)).close();
    return { prepare_ms, decode_ms: performance.now() - start, bytes_out, largest_side };
  });
}

let last: PageRun | null = null;

describe('job photos', () => {
  bench(
    'prepare eight camera photos in Chromium, beside decoding them alone',
    async () => {
      const { page } = await chromium();
      last = await run_in_page(page);
      record_sample(MEASURE, 'prepare_photo + SHA-256 in the page', last.prepare_ms);
      record_sample(MEASURE, 'decoding alone', last.decode_ms);
    },
    bench_options(5, undefined, async () => {
      print_figures(MEASURE);
      const { bytes_in } = await chromium();
      if (last) {
        const mib = (bytes: number) => (bytes / 1024 / 1024).toFixed(2);
        console.log(
          `[figures] ${MEASURE}: bytes in ${mib(bytes_in)} MiB, bytes out ${mib(last.bytes_out)} MiB ` +
            `(${((last.bytes_out / bytes_in) * 100).toFixed(1)}%), largest side sent ${last.largest_side} px`,
        );
      }
      await close_chromium();
    }),
  );
});
