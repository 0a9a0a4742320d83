// Command line of the hosted backend (run beside a cluster of tools/with-postgres.sh):
//   node dist/cli.js prepare      migrate the template database
//   node dist/cli.js serve [--test] [--demo] [--port N] [--static DIR] [--public-url URL] [--site URL]...
// `serve` copies the template into a database of its own, starts the gateway and prints one
// JSON line {url, port, spki_sha256, api_key, control_key, database}; it stops (and drops its
// database) on SIGINT, SIGTERM or when its standard input closes.
import { create_database, drop_database, pool_for } from './db.js';
import { prepare_template } from './migrate.js';
import { start_gateway } from './gateway.js';
import { seed } from './control/handler.js';
import { DEMO_PASSWORD, DEMO_SEED } from './demo.js';

function option(args: string[], name: string): string | undefined {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
}

function options_all(args: string[], name: string): string[] {
  return args.flatMap((arg, i) => (arg === name && args[i + 1] ? [args[i + 1]] : []));
}

async function serve(args: string[]): Promise<void> {
  const database = await create_database('gateway');
  const sites = options_all(args, '--site');
  const port = option(args, '--port');
  const gateway = await start_gateway({
    database,
    test: args.includes('--test'),
    port: port ? Number(port) : 0,
    public_url: option(args, '--public-url'),
    site_urls: sites,
    static_dir: option(args, '--static'),
    api_key: option(args, '--api-key'),
  });
  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await gateway.close();
    await drop_database(database).catch(() => {});
    process.exit(0);
  };
  process.on('SIGINT', () => void stop());
  process.on('SIGTERM', () => void stop());
  if (args.includes('--watch-stdin')) {
    process.stdin.resume();
    process.stdin.on('end', () => void stop());
    process.stdin.on('close', () => void stop());
  }
  if (args.includes('--demo')) {
    const admin = pool_for(database, 'postgres', 1);
    await seed(admin, DEMO_SEED);
    await admin.end();
    gateway.outbox.on_send((mail) =>
      console.log(`E-mail to ${mail.to}: ${mail.subject}${mail.link ? `\n  ${mail.link}` : ''}`),
    );
  }
  if (args.includes('--demo')) {
    const page = option(args, '--public-url') ?? gateway.url;
    console.log(`Ostrabel web mode with its hosted backend: ${page}/?view=signin`);
    console.log('The certificate was made for this run: accept it once in the browser.');
    console.log(`Seeded accounts (password ${DEMO_PASSWORD}), members of "${DEMO_SEED.businesses?.[0]?.name ?? ''}":`);
    for (const [role, email] of [
      ['owner', 'owner@ostrabel.test'],
      ['member', 'member@ostrabel.test'],
      ['viewer', 'viewer@ostrabel.test'],
    ]) {
      console.log(`  ${role.padEnd(7)} ${email}`);
    }
    console.log('E-mails (confirmation and recovery links) are printed here. Press Ctrl+C to stop.');
    return;
  }
  console.log(
    JSON.stringify({
      url: gateway.url,
      port: gateway.port,
      spki_sha256: gateway.spki_sha256,
      certificate: gateway.certificate,
      api_key: gateway.api_key,
      control_key: gateway.control_key,
      database,
    }),
  );
}

async function main(): Promise<void> {
  const [command, ...args] = process.argv.slice(2);
  if (command === 'prepare') {
    const applied = await prepare_template();
    console.log(`Hosted schema ready (${applied.length} migrations).`);
  } else if (command === 'serve') {
    await serve(args);
  } else {
    console.error(
      'usage: cli.js prepare | serve [--test] [--demo] [--port N] [--static DIR] [--public-url URL] [--site URL]',
    );
    process.exit(2);
  }
}

main().catch((error: unknown) => {
  console.error((error as Error).message);
  process.exit(1);
});
