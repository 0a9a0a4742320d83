// The writes a page sent to the fake desktop host, in order, one entry per call: a transaction
// call's writing statements joined by " + " ("UPDATE module_records + INSERT INTO
// workspace_settings"). Reads are left out.
import type { FakeDesktopHost } from './fake_desktop_host';

function written(query: string): string[] {
  const match = /^(INSERT INTO|UPDATE|DELETE FROM) (\w+)/.exec(query);
  return match ? [`${match[1]} ${match[2]}`] : [];
}

export function host_writes(host: FakeDesktopHost): string[] {
  return host.calls.flatMap((call) => {
    if (call.cmd === 'sql.execute') return written(String(call.args.query));
    if (call.cmd !== 'sql.transaction') return [];
    const statements = (call.args.statements as { query: string }[]).flatMap((statement) => written(statement.query));
    return statements.length > 0 ? [statements.join(' + ')] : [];
  });
}
