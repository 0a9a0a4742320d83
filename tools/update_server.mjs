// A stand-in of the update service on loopback HTTPS, for tests and benchmarks.
//   node tools/update_server.mjs --root DIR --cert server.pem --key server.key
// Prints "listening <port>" once it accepts connections. Routes:
//   /files/<name>      the file from DIR with its Content-Length
//   /chunked/<name>    the file without Content-Length (chunked)
//   /cut/<name>        announces the whole file, sends half of it, then drops the connection
//   /status/<code>     an empty answer with that status
//   /redirect?to=<url> a redirect (302) to the URL
//   /hold/<name>       the file, once /release has been asked for
//   /wait-held         answers once a /hold request is waiting
//   /release           lets every waiting /hold request go on
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join, basename } from 'node:path';

const args = Object.fromEntries(
  process.argv
    .slice(2)
    .reduce((pairs, value, i, all) => (i % 2 === 0 ? [...pairs, [value.slice(2), all[i + 1]]] : pairs), []),
);
const root = args.root;
let held = [];
let held_waiters = [];

function file_of(path, prefix) {
  return readFileSync(join(root, basename(decodeURIComponent(path.slice(prefix.length)))));
}

function send_file(res, body) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
  res.end(body);
}

const server = createServer({ cert: readFileSync(args.cert), key: readFileSync(args.key) }, (req, res) => {
  const url = new URL(req.url, 'https://127.0.0.1');
  const path = url.pathname;
  try {
    if (path.startsWith('/files/')) return send_file(res, file_of(path, '/files/'));
    if (path.startsWith('/chunked/')) {
      const body = file_of(path, '/chunked/');
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      const step = Math.max(1, Math.ceil(body.length / 4));
      for (let at = 0; at < body.length; at += step) res.write(body.subarray(at, at + step));
      return res.end();
    }
    if (path.startsWith('/cut/')) {
      const body = file_of(path, '/cut/');
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.destroy());
      return;
    }
    if (path.startsWith('/status/')) {
      res.writeHead(Number(path.slice('/status/'.length)));
      return res.end();
    }
    if (path === '/redirect') {
      res.writeHead(302, { Location: url.searchParams.get('to') });
      return res.end();
    }
    if (path.startsWith('/hold/')) {
      const body = file_of(path, '/hold/');
      held.push(() => send_file(res, body));
      for (const waiter of held_waiters.splice(0)) waiter();
      return;
    }
    if (path === '/wait-held') {
      const answer = () => res.end('held');
      if (held.length > 0) return answer();
      held_waiters.push(answer);
      return;
    }
    if (path === '/release') {
      for (const go of held.splice(0)) go();
      return res.end('released');
    }
    res.writeHead(404);
    res.end();
  } catch {
    res.writeHead(404);
    res.end();
  }
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
