// Command line of the hosted backend:
//   node dist/cli.js prepare      migrate the template database of the local cluster
//   node dist/cli.js migrate      migrate the database of OSTRABEL_DATABASE_URL or OSTRABEL_DATABASE
//   node dist/cli.js serve [--test] [--demo] [--port N] [--static DIR] [--public-url URL] [--site URL]...
//                          [--api-key KEY] [--watch-stdin] [--standin-drafter]
//                          [--payments-standin [--payments-port N] [--payments-pages-url URL]]
// `serve` takes its database and signing secret from the environment (src/config.ts): given a
// database it creates nothing when that database exists, and several gateways started with the
// same two values serve one database. Without one it copies the template into a database of its
// own for this run and drops it when it stops. It prints one JSON line {url, port, spki_sha256,
// certificate, api_key, control_key, database} (or, with --demo, the seeded accounts), and stops
// on SIGINT, SIGTERM or, with --watch-stdin, when its standard input closes. --standin-drafter
// starts the loopback stand-in of the photo reports' AI drafter and lets the gateway use it.
// --payments-standin starts the card payment stand-in on loopback (src/standins/payments.ts) in
// place of a configured provider, adds its address to the JSON line as `payments_url`, and with
// --demo connects the demo businesses to it in test mode, so that a card sale can be tried. It
// listens on --payments-port (default any free one); --payments-pages-url names the address
// browsers reach its payment pages by when that is another name for it.
import {
  create_database,
  create_named_database,
  database_exists,
  drop_database,
  pool_for,
  quote_ident,
  with_admin,
  with_client,
} from './db.js';
import { prepare_template, migrate } from './migrate.js';
import { start_gateway } from './gateway.js';
import { seed } from './control/handler.js';
import { Passwords } from './auth/passwords.js';
import { DEMO_PASSWORD, DEMO_SEED } from './demo.js';
import { SettingError, database_choice, serve_settings } from './config.js';
import { start_vision_drafter } from './standins/vision_drafter.js';
import { start_payments_standin, type PaymentsStandin } from './standins/payments.js';
import { randomBytes } from 'node:crypto';
import { make_certificate } from './cert.js';
import { PAYMENT_CALLBACK_PATH } from './gateway.js';

function option(args: string[], name: string): string | undefined {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
}

function options_all(args: string[], name: string): string[] {
  return args.flatMap((arg, i) => (arg === name && args[i + 1] ? [args[i + 1]] : []));
}

async function serve(args: string[]): Promise<void> {
  const settings = serve_settings(process.env);
  const choice = settings.database;
  let database: string | undefined;
  let created = false;
  if ('throwaway' in choice) {
    database = await create_database('gateway');
    created = true;
  } else if ('database' in choice) {
    database = choice.database;
    if (!(await database_exists(database))) {
      await create_named_database(database);
      created = true;
    }
  }
  const port = option(args, '--port');
  const drafter = args.includes('--standin-drafter') ? await start_vision_drafter() : null;
  let standin: PaymentsStandin | null = null;
  let payments = settings.payments;
  let tls = settings.tls;
  if (args.includes('--payments-standin')) {
    // One certificate for both, so that a browser told to trust the gateway's trusts its payment pages.
    tls ??= make_certificate();
    const secret = randomBytes(32);
    const payments_port = option(args, '--payments-port');
    standin = await start_payments_standin({
      secret,
      tls,
      port: payments_port ? Number(payments_port) : 0,
      pages_url: option(args, '--payments-pages-url'),
    });
    payments = { url: standin.url, pages_url: standin.pages_url, secret, ca: standin.certificate };
  }
  const gateway = await start_gateway({
    database,
    database_url: 'url' in choice ? choice.url : undefined,
    test: args.includes('--test'),
    port: port ? Number(port) : 0,
    host: settings.host,
    public_url: option(args, '--public-url'),
    site_urls: options_all(args, '--site'),
    static_dir: option(args, '--static'),
    api_key: option(args, '--api-key'),
    jwt_secret: settings.jwt_secret,
    password_cost: settings.password_cost,
    pool_size: settings.pool_size,
    database_settings: settings.statement_timeout_ms ? { statement_timeout_ms: settings.statement_timeout_ms } : {},
    trusted_proxies: settings.trusted_proxies,
    tls,
    settings: settings.profile_email_domain ? { profile_email_domain: settings.profile_email_domain } : {},
    photo_link_secret: settings.photo_link_secret,
    vision_drafter_url: drafter?.url ?? settings.vision_drafter_url,
    payments,
  }).catch(async (error: unknown) => {
    await drafter?.close();
    await standin?.close();
    if ('throwaway' in choice && database) await drop_database(database).catch(() => {});
    throw error;
  });
  standin?.send_messages_to(`${gateway.url}/functions/v1/${PAYMENT_CALLBACK_PATH}`, gateway.certificate);
  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await gateway.close();
    await drafter?.close();
    await standin?.close();
    // Only the database made for this run goes with it.
    if ('throwaway' in choice && database) await drop_database(database).catch(() => {});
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
    if (created && database) {
      const admin = pool_for(database, 'postgres', 1);
      await seed(admin, new Passwords(settings.password_cost), DEMO_SEED);
      if (standin) await connect_test_payments(admin);
      await admin.end();
    }
    gateway.outbox.on_send((mail) =>
      console.log(`E-mail to ${mail.to}: ${mail.subject}${mail.link ? `\n  ${mail.link}` : ''}`),
    );
    const page = option(args, '--public-url') ?? gateway.url;
    console.log(`Ostrabel web mode with its hosted backend: ${page}/?view=signin`);
    if (!settings.tls) console.log('The certificate was made for this run: accept it once in the browser.');
    console.log(`Seeded accounts (password ${DEMO_PASSWORD}), members of "${DEMO_SEED.businesses?.[0]?.name ?? ''}":`);
    for (const [role, email] of [
      ['owner', 'owner@ostrabel.test'],
      ['member', 'member@ostrabel.test'],
      ['viewer', 'viewer@ostrabel.test'],
    ]) {
      console.log(`  ${role.padEnd(7)} ${email}`);
    }
    if (standin)
      console.log(
        `Card sales open a test payment page at ${standin.pages_url} (the same certificate: accept it there once too).`,
      );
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
      database: database ?? null,
      ...(standin ? { payments_url: standin.url, payments_pages_url: standin.pages_url } : {}),
    }),
  );
}

/** Connects every business of the demo to the payment stand-in in test mode. */
async function connect_test_payments(admin: { query: (text: string) => Promise<unknown> }): Promise<void> {
  await admin.query(
    `INSERT INTO private.integration_connections (workspace_id, provider, status, account_label, test_mode)
     SELECT id, 'stripe', 'connected', 'Test payments on this computer', true FROM public.workspaces
     ON CONFLICT (workspace_id, provider) DO NOTHING`,
  );
}

/** Applies the migrations of this build to the configured database (created empty when missing). */
async function migrate_configured(): Promise<string[]> {
  const choice = database_choice(process.env);
  if ('url' in choice) return with_client({ connectionString: choice.url }, (client) => migrate(client));
  if ('database' in choice) {
    const name = choice.database;
    await with_admin('postgres', async (client) => {
      const found = await client.query('SELECT 1 FROM pg_database WHERE datname = $1', [name]);
      if (!found.rowCount) await client.query(`CREATE DATABASE ${quote_ident(name)}`);
    });
    return with_admin(name, (client) => migrate(client));
  }
  throw new SettingError('Set OSTRABEL_DATABASE_URL or OSTRABEL_DATABASE to the database to migrate.');
}

async function main(): Promise<void> {
  const [command, ...args] = process.argv.slice(2);
  if (command === 'prepare') {
    const applied = await prepare_template();
    console.log(`Hosted schema ready (${applied.length} migrations).`);
  } else if (command === 'migrate') {
    const applied = await migrate_configured();
    console.log(applied.length === 0 ? 'The database is up to date.' : `Applied ${applied.join(', ')}.`);
  } else if (command === 'serve') {
    await serve(args);
  } else {
    console.error(
      'usage: cli.js prepare | migrate | serve [--test] [--demo] [--port N] [--static DIR] [--public-url URL] [--site URL] [--api-key KEY] [--watch-stdin]',
    );
    process.exit(2);
  }
}

main().catch((error: unknown) => {
  console.error((error as Error).message);
  process.exit(1);
});
