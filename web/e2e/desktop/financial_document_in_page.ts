// The print view of quotes and invoices, loaded into the main window of the running executable
// (its script and its styles), so that tests print it and download its PDF there as a user would.
//
//   await load_financial_document(app);
//   await app.execute('window.__ostrabel_finance.show_financial_document(arguments[0])', [props]);
import { resolve } from 'node:path';
import { build, type Rollup } from 'vite';
import type { Desktop } from './harness';

const ENTRY = resolve(import.meta.dirname, 'financial_document_entry.tsx');

let bundled: Promise<string> | null = null;

/** The print view as one script that puts its exports on `window.__ostrabel_finance`, with its styles. */
function finance_bundle(): Promise<string> {
  bundled ??= build({
    configFile: false,
    logLevel: 'silent',
    // A production build, as the page itself runs (tests run with NODE_ENV "test").
    mode: 'production',
    oxc: { jsx: { runtime: 'automatic', development: false } },
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      lib: { entry: ENTRY, formats: ['iife'], name: '__ostrabel_finance' },
    },
  }).then((out) => {
    const [result] = (Array.isArray(out) ? out : [out]) as Rollup.RollupOutput[];
    const script = result.output.find((chunk): chunk is Rollup.OutputChunk => chunk.type === 'chunk');
    const styles = result.output
      .filter((asset): asset is Rollup.OutputAsset => asset.type === 'asset' && asset.fileName.endsWith('.css'))
      .map((asset) => String(asset.source))
      .join('\n');
    return `${script?.code ?? ''}
window.__ostrabel_finance = __ostrabel_finance;
const style = document.createElement('style');
style.textContent = ${JSON.stringify(styles)};
document.head.append(style);`;
  });
  return bundled;
}

export async function load_financial_document(app: Desktop): Promise<void> {
  await app.execute(await finance_bundle());
}
