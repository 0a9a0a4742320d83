// The benchmark's side of the wire: a gateway started as a process of its own (as in
// production), and an HTTPS client that keeps its connections alive as browsers do.
import { spawn, type ChildProcess } from 'node:child_process';
import { Agent, request } from 'node:https';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export interface RunningGateway {
  child: ChildProcess;
  url: string;
  certificate: string;
  api_key: string;
  control_key: string;
}

const CLI = fileURLToPath(new URL('../cli.js', import.meta.url));

// The longest one statement of a request may run in the benchmark's gateway: an hour. The
// production limit of a minute can be passed by the large uploads on a busy machine with few
// cores, and a statement stopped by it would end the whole run instead of giving its figure.
const STATEMENT_TIMEOUT_MS = 3_600_000;

/** `serve --test` on the named database of the local cluster, with the given signing secret. */
export function spawn_gateway(database: string, secret: string): Promise<RunningGateway> {
  const child = spawn(process.execPath, [CLI, 'serve', '--test', '--watch-stdin'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: {
      ...process.env,
      OSTRABEL_DATABASE: database,
      OSTRABEL_JWT_SECRET: secret,
      OSTRABEL_STATEMENT_TIMEOUT_MS: String(STATEMENT_TIMEOUT_MS),
    },
  });
  return new Promise((done, fail) => {
    createInterface({ input: child.stdout! }).once('line', (line) => {
      try {
        done({ child, ...(JSON.parse(line) as Omit<RunningGateway, 'child'>) });
      } catch (error) {
        fail(error);
      }
    });
    child.once('exit', (code) => fail(new Error(`the gateway ended early (exit ${code})`)));
  });
}

export async function stop_gateway(gateway: RunningGateway): Promise<void> {
  if (gateway.child.exitCode !== null) return;
  const ended = new Promise((done) => gateway.child.once('exit', done));
  gateway.child.stdin!.end();
  await ended;
}

export interface Reply {
  status: number;
  text: string;
  bytes: Buffer;
}

/**
 * A client of one gateway with up to `connections` connections at once, kept open between
 * requests unless told (a connection left idle while a large body is made may be closed by the
 * gateway just as the next request starts on it).
 */
export class GatewayClient {
  private readonly agent: Agent;

  constructor(
    private readonly gateway: RunningGateway,
    connections: number,
    keep_alive = true,
  ) {
    this.agent = new Agent({ keepAlive: keep_alive, maxSockets: connections, ca: gateway.certificate });
  }

  call(
    method: string,
    path: string,
    options: {
      token?: string;
      body?: unknown;
      text?: string;
      prefer?: string;
      /** A form upload: its bytes and content type. */
      form?: { bytes: Buffer; content_type: string };
    } = {},
  ): Promise<Reply> {
    const payload =
      options.form?.bytes ?? options.text ?? (options.body === undefined ? undefined : JSON.stringify(options.body));
    return new Promise((done, fail) => {
      const req = request(
        new URL(path, this.gateway.url),
        {
          method,
          agent: this.agent,
          headers: {
            apikey: this.gateway.api_key,
            'Content-Type': options.form?.content_type ?? 'application/json',
            ...(options.token ? { Authorization: `Bearer ${options.token}` } : {}),
            ...(options.prefer ? { Prefer: options.prefer } : {}),
            ...(path.startsWith('/__control/') ? { 'x-ostrabel-control': this.gateway.control_key } : {}),
          },
        },
        (res) => {
          const chunks: Buffer[] = [];
          res.on('data', (c: Buffer) => chunks.push(c));
          res.on('end', () => {
            const bytes = Buffer.concat(chunks);
            done({ status: res.statusCode ?? 0, text: bytes.toString('utf8'), bytes });
          });
        },
      );
      req.on('error', fail);
      req.end(payload);
    });
  }

  /** A call that must answer `status`; its parsed body. */
  async expect(status: number, method: string, path: string, options: Parameters<GatewayClient['call']>[2] = {}) {
    const reply = await this.call(method, path, options);
    if (reply.status !== status)
      throw new Error(`${method} ${path} answered ${reply.status}: ${reply.text.slice(0, 300)}`);
    return reply.text ? (JSON.parse(reply.text) as unknown) : null;
  }

  close(): void {
    this.agent.destroy();
  }
}
