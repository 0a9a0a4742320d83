// A stand-in for the AI drafter of photo reports, on loopback only: a deterministic suggestion
// made from the photos' stages and captions, for the tests and for trying web mode. It answers
// POST / with {draft}.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Draft, DraftInput } from '../vision/drafter.js';

export function standin_draft(input: DraftInput): Draft {
  const described = input.photos.filter((p) => p.caption.trim() !== '');
  return {
    customer_summary:
      described.length > 0
        ? `We documented ${input.photos.length} photo(s) of the visit: ${described.map((p) => p.caption.trim()).join('; ')}.`
        : `We documented ${input.photos.length} photo(s) of the visit.`,
    findings: input.photos.slice(0, 20).map((photo, index) => ({
      title: `Photo ${index + 1} · ${photo.stage}`.slice(0, 200),
      detail: (photo.caption.trim() || 'Visible condition recorded in the photo.').slice(0, 2000),
      priority: 'low',
      photo_ids: [photo.id],
    })),
    follow_up: '',
    limitations: 'Only the conditions visible in the photos were reviewed.',
    materials: '',
  };
}

export interface StandinServer {
  url: string;
  close(): Promise<void>;
}

export function start_vision_drafter(port = 0): Promise<StandinServer> {
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size <= 1024 * 1024) chunks.push(chunk);
    });
    request.on('end', () => {
      let input: DraftInput | null = null;
      try {
        input =
          request.method === 'POST' && size <= 1024 * 1024 ? JSON.parse(Buffer.concat(chunks).toString('utf8')) : null;
      } catch {
        input = null;
      }
      const ok = input !== null && Array.isArray(input.photos);
      response.writeHead(ok ? 200 : 400, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(ok ? { draft: standin_draft(input!) } : { message: 'Send the report to draft.' }));
    });
  });
  return new Promise((done) => {
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address() as AddressInfo;
      done({
        url: `http://127.0.0.1:${bound}/`,
        close: () => new Promise<void>((closed) => server.close(() => closed())),
      });
    });
  });
}
