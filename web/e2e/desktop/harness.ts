// Drives the real desktop executable under a virtual display, through WebKitWebDriver
// (W3C WebDriver over HTTP), with a data folder of its own.
//
//   const app = await startDesktop();                 // Xvfb + WebKitWebDriver + build/ostrabel
//   await app.invoke('sql.load', { url: 'sqlite:lindenvale.db' });   // through the real bridge
//   await app.execute('return document.title');       // any script in the main window
//   await app.screenshot('/tmp/main.png');
//   await app.close();                                // ends every process it started
//
// `invoke` resolves with the command's value, or rejects with an Error whose message is the
// host's plain message string (it also fails when the page's promise rejected with anything
// but a string). The executable comes from OSTRABEL_EXE (set by `make test-e2e`), else
// ../build/ostrabel; the data folder is a fresh temporary folder unless `dataDir` is given
// (a given folder is kept at close, a temporary one removed).
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

export interface DesktopOptions {
  /** The executable (default: $OSTRABEL_EXE, else ../build/ostrabel from web/). */
  exe?: string;
  /** An existing data folder to use (kept at close); default a fresh temporary folder. */
  dataDir?: string;
  /** Extra environment of the executable; a variable given as undefined is taken out of what it inherits. */
  env?: Record<string, string | undefined>;
  /** How long start-up may take, in ms (default 60 s). */
  startTimeoutMs?: number;
  /** Leave the start card showing (default: the harness opens the local workspace from it). */
  keepStartCard?: boolean;
}

// Opens the local workspace from the start card that every desktop start shows; false while the
// card is not there yet.
const OPEN_LOCAL_WORKSPACE = `const button = [...document.querySelectorAll('button')].find(
  (candidate) => candidate.textContent.trim() === 'Open local owner workspace');
if (!button) return false;
button.click();
return true;`;

// A dot in the corner redrawn at every frame until STOP_DRAWING, for a screenshot (see there).
const KEEP_DRAWING = `if (window.__screenshotDot) return;
const dot = document.createElement('div');
dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
document.documentElement.appendChild(dot);
let frame = 0;
const draw = () => {
  if (window.__screenshotDot !== dot) return;
  frame += 1;
  dot.style.backgroundColor = frame % 2 ? 'rgba(255, 255, 255, 0)' : 'rgba(0, 0, 0, 0)';
  requestAnimationFrame(draw);
};
window.__screenshotDot = dot;
requestAnimationFrame(draw);`;
const STOP_DRAWING = `window.__screenshotDot?.remove();
window.__screenshotDot = undefined;`;

/** Opens the local workspace from the start card, which every load of the page shows again (a reload too). */
export async function openLocalWorkspace(app: Desktop, timeoutMs = 60_000): Promise<void> {
  await waitFor(
    'the start card',
    timeoutMs,
    async () => (await app.execute<boolean>(OPEN_LOCAL_WORKSPACE)) || undefined,
  );
}

export interface Desktop {
  /** The process id of the desktop executable. */
  readonly pid: number;
  /** The application's data folder (OSTRABEL_DATA_DIR of the executable). */
  readonly dataDir: string;
  /** The folder downloads of the web view are saved to (XDG_DOWNLOAD_DIR of the executable). */
  readonly downloadDir: string;
  /** Runs `script` as a function body in the main window; `arguments` holds `args`. */
  execute<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** As `execute`, with a callback as the last argument that ends the script with its value. */
  executeAsync<T = unknown>(script: string, args?: unknown[]): Promise<T>;
  /** Calls a command through the page's bridge object. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Saves a PNG of the main window. */
  screenshot(path: string): Promise<void>;
  /**
   * The file the host's file chooser answers from now on (null: the user cancels). The driver
   * cannot click the system's dialog: the program, started for automation, reads the answer
   * from a file the harness names in OSTRABEL_TEST_FILE_CHOICE.
   */
  chooseFile(path: string | null): void;
  /** Any WebDriver command of the session, e.g. ('GET', '/alert/text'). */
  webdriver<T = unknown>(method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown): Promise<T>;
  /** Ends the session, the driver and the display; removes a temporary data folder. */
  close(): Promise<void>;
}

const WEB_DIR = resolve(import.meta.dirname, '..', '..');

export function desktopExecutable(): string {
  return process.env.OSTRABEL_EXE ?? resolve(WEB_DIR, '..', 'build', 'ostrabel');
}

function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

// A wait waits for an event; its limit only stops a test whose event never comes. A busy
// machine can take many times the figure a test names, so no wait gives up sooner than this.
const SHORTEST_WAIT_LIMIT_MS = 60_000;

// Polls `probe` until it returns a value other than undefined, or fails after `timeoutMs`
// (at least a minute).
export async function waitFor<T>(what: string, timeoutMs: number, probe: () => Promise<T | undefined>): Promise<T> {
  const deadline = Date.now() + Math.max(timeoutMs, SHORTEST_WAIT_LIMIT_MS);
  let last: unknown;
  for (let delay = 25; ; delay = Math.min(delay * 2, 250)) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`Timed out waiting for ${what}${last ? `: ${(last as Error).message ?? last}` : ''}`);
    }
    await sleep(delay);
  }
}

/** Whether the process has ended (a zombie its parent has not collected yet counts as ended). */
export function processEnded(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

/** The child of `parent` whose command name (its first 15 characters) is `name`, if any. */
export function childProcess(parent: number, name: string): number | undefined {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      if (ppid === parent && comm === name) return Number(entry);
    } catch {
      // the process ended meanwhile
    }
  }
  return undefined;
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

// A process group of its own, so that closing ends the process and its children.
function startProcess(command: string, args: string[], env: NodeJS.ProcessEnv, fd3 = false): ChildProcess {
  return spawn(command, args, {
    env,
    detached: true,
    stdio: fd3 ? ['ignore', 'ignore', 'pipe', 'pipe'] : ['ignore', 'ignore', 'pipe'],
  });
}

function endProcess(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.pid === undefined || child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve();
  }
  return new Promise((done) => {
    const timer = setTimeout(() => {
      try {
        process.kill(-child.pid!, 'SIGKILL');
      } catch {
        /* gone */
      }
    }, 3000);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    try {
      process.kill(-child.pid!, 'SIGTERM');
    } catch {
      clearTimeout(timer);
      done();
    }
  });
}

// Starts Xvfb on a free display number, which it reports on fd 3.
async function startDisplay(timeoutMs: number): Promise<{ xvfb: ChildProcess; display: string }> {
  const xvfb = startProcess(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    process.env,
    true,
  );
  let stderr = '';
  xvfb.stderr?.on('data', (d) => {
    stderr += d;
  });
  const display = await new Promise<string>((resolveDisplay, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), timeoutMs);
    (xvfb.stdio[3] as NodeJS.ReadableStream).on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolveDisplay(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code}): ${stderr}`));
    });
  });
  return { xvfb, display };
}

export async function startDesktop(options: DesktopOptions = {}): Promise<Desktop> {
  const exe = options.exe ?? desktopExecutable();
  if (!existsSync(exe)) throw new Error(`The desktop executable is missing: ${exe} (run make build)`);
  const timeoutMs = options.startTimeoutMs ?? 60_000;
  const scratch = mkdtempSync(join(tmpdir(), 'ostrabel-desktop-'));
  const dataDir = options.dataDir ?? join(scratch, 'data');
  const downloadDir = join(scratch, 'downloads');
  const fileChoice = join(scratch, 'file-choice');
  mkdirSync(dataDir, { recursive: true });
  let xvfb: ChildProcess | undefined;
  let driver: ChildProcess | undefined;
  let base = '';
  let sessionId = '';
  let driverLog = '';

  const request = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const response = await fetch(base + path, {
      method,
      headers: body === undefined ? undefined : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = (await response.json()) as { value: T & { error?: string; message?: string } };
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${reply.value?.error} ${reply.value?.message ?? ''}`.trim());
    }
    return reply.value;
  };

  const stop = async () => {
    if (sessionId) {
      await Promise.race([request('DELETE', `/session/${sessionId}`).catch(() => undefined), sleep(5000)]);
      sessionId = '';
    }
    await endProcess(driver);
    await endProcess(xvfb);
    rmSync(options.dataDir ? downloadDir : scratch, { recursive: true, force: true });
  };

  try {
    const started = await startDisplay(timeoutMs);
    xvfb = started.xvfb;
    const port = await freePort();
    base = `http://127.0.0.1:${port}`;
    const home = join(scratch, 'home');
    mkdirSync(home, { recursive: true });
    driver = startProcess('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      ...process.env,
      DISPLAY: started.display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_DATA_HOME: join(home, '.local', 'share'),
      OSTRABEL_DATA_DIR: dataDir,
      XDG_DOWNLOAD_DIR: downloadDir,
      OSTRABEL_TEST_FILE_CHOICE: fileChoice,
      GDK_BACKEND: 'x11',
      ...options.env,
    });
    driver.stderr?.on('data', (d) => {
      driverLog = (driverLog + d).slice(-4000);
    });
    await waitFor('WebKitWebDriver', timeoutMs, async () => {
      const status = await request<{ ready: boolean }>('GET', '/status');
      return status.ready ? true : undefined;
    });
    const session = await request<{ sessionId: string }>('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: exe, args: ['--automation'] },
          // A script (a bridge command awaited through `invoke`) may take as long as the suite
          // lets a test run: a busy machine can slow a backup or a restore many times over.
          timeouts: { script: 300_000 },
        },
      },
    });
    sessionId = session.sessionId;
    const sessionRequest = <T>(method: string, path: string, body?: unknown) =>
      request<T>(method, `/session/${sessionId}${path}`, body);

    await waitFor(
      'the page and its bridge',
      timeoutMs,
      async () =>
        (await sessionRequest<boolean>('POST', '/execute/sync', {
          script: "return document.readyState === 'complete' && typeof window.__OSTRABEL_HOST__ === 'object'",
          args: [],
        })) || undefined,
    );
    if (!options.keepStartCard)
      await waitFor(
        'the start card',
        timeoutMs,
        async () =>
          (await sessionRequest<boolean>('POST', '/execute/sync', { script: OPEN_LOCAL_WORKSPACE, args: [] })) ||
          undefined,
      );

    const pid = await waitFor('the desktop process', timeoutMs, async () =>
      childProcess(driver!.pid!, basename(exe).slice(0, 15)),
    );

    const desktop: Desktop = {
      pid,
      dataDir,
      downloadDir,
      execute: (script, args = []) => sessionRequest('POST', '/execute/sync', { script, args }),
      executeAsync: (script, args = []) => sessionRequest('POST', '/execute/async', { script, args }),
      async invoke<T>(cmd: string, args: Record<string, unknown> = {}) {
        const outcome = await desktop.executeAsync<{ ok: boolean; value?: T; error?: unknown }>(
          `const done = arguments[arguments.length - 1];
           window.__OSTRABEL_HOST__.invoke(arguments[0], arguments[1]).then(
             (value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error }));`,
          [cmd, args],
        );
        if (outcome.ok) return outcome.value as T;
        if (typeof outcome.error !== 'string') {
          throw new Error(
            `${cmd} rejected with a ${typeof outcome.error}, not a message: ${JSON.stringify(outcome.error)}`,
          );
        }
        throw new Error(outcome.error);
      },
      chooseFile(path) {
        if (path === null) rmSync(fileChoice, { force: true });
        else writeFileSync(fileChoice, resolve(path));
      },
      // The snapshot is taken at the window's next drawing, which a page at rest drawn without
      // compositing never makes: while the driver waits, a dot the page keeps redrawing (each
      // frame a different fully transparent colour, so it shows nothing) makes one.
      async screenshot(path) {
        await desktop.execute(KEEP_DRAWING);
        try {
          const png = await sessionRequest<string>('GET', '/screenshot');
          writeFileSync(path, Buffer.from(png, 'base64'));
        } finally {
          await desktop.execute(STOP_DRAWING).catch(() => undefined);
        }
      },
      webdriver: (method, path, body) => sessionRequest(method, path, body),
      close: stop,
    };
    return desktop;
  } catch (e) {
    await stop().catch(() => undefined);
    const log = driverLog.trim();
    throw new Error(`${(e as Error).message}${log ? `\nWebKitWebDriver said:\n${log}` : ''}`);
  }
}
