// The page's data store, loaded into the main window of the running executable, so that
// tests and benchmarks call its operations there, through the real bridge and SQL service.
//
//   await load_store(app);                               // once per window
//   await call_store(app, 'create_local_schema');        // any export of src/data/store.ts
//   await in_page(app, 'const s = window.__ostrabel_store; ...; return value;');
//
// The store module is bundled on the fly from the sources of this checkout.
import { resolve } from 'node:path';
import { build, type Rollup } from 'vite';
import type { Desktop } from './harness';

const STORE_ENTRY = resolve(import.meta.dirname, '..', '..', 'src', 'data', 'store.ts');

const bundles = new Map<string, Promise<string>>();

/** A module of this checkout as one script that puts its exports on `window[name]`. */
export function module_bundle(entry: string, name: string): Promise<string> {
  let bundled = bundles.get(name);
  if (!bundled) {
    bundled = build({
      configFile: false,
      logLevel: 'silent',
      build: {
        write: false,
        minify: false,
        lib: { entry, formats: ['iife'], name },
      },
    }).then((out) => {
      const [result] = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
      return `${result.output[0].code}\nwindow.${name} = ${name};`;
    });
    bundles.set(name, bundled);
  }
  return bundled;
}

/** The store module as one script that puts its exports on `window.__ostrabel_store`. */
export function store_bundle(): Promise<string> {
  return module_bundle(STORE_ENTRY, '__ostrabel_store');
}

export async function load_store(app: Desktop): Promise<void> {
  await app.execute(await store_bundle());
}

/**
 * Runs an async function body in the window with `store` bound to the store module and
 * answers its value; a rejection comes back as an Error with the page's message.
 */
export async function in_page<T>(app: Desktop, body: string, args: unknown[] = []): Promise<T> {
  const outcome = await app.executeAsync<{ ok: boolean; value?: T; error?: string }>(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const store = window.__ostrabel_store;
     (async () => { ${body} })().then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
    args,
  );
  if (!outcome.ok) throw new Error(outcome.error);
  return outcome.value as T;
}

/** Calls one operation of the store in the window. */
export function call_store<T = unknown>(app: Desktop, operation: string, ...args: unknown[]): Promise<T> {
  return in_page<T>(app, `return store[args[0]](...args.slice(1));`, [operation, ...args]);
}
