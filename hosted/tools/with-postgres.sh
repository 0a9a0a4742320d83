#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL 15 cluster: initdb in a temporary folder, Unix
# socket only (no TCP port), the schema migrated into the template database `ostrabel_template`.
# The command sees the socket folder in OSTRABEL_PG_HOST. The cluster is stopped and its folder
# removed when the command ends, fails or is interrupted.
#   hosted/tools/with-postgres.sh [--no-fsync] CMD...
# The cluster writes durably (fsync, synchronous commit and full-page writes on), as a production
# server does: an answered save survives a crash of the server. --no-fsync turns the three off for
# speed; only the test suites use it, whose data dies with the run anyway.
#   hosted/tools/with-postgres.sh --no-fsync make test-hosted
set -euo pipefail
durability="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
if [ "${1:-}" = "--no-fsync" ]; then
  durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  shift
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)"
[ -x "$bin/initdb" ] || { echo "PostgreSQL 15 is not installed (run make setup)." >&2; exit 1; }

# The folder lives under /tmp so that the server's own user can reach it wherever the
# repository is (a home folder under /root is closed to other users).
dir="$(mktemp -d /tmp/ostrabel-pg.XXXXXX)"
mkdir -p "$dir/data" "$dir/socket"
as_owner=()
if [ "$(id -u)" = 0 ]; then
  # The server refuses to run as root: the cluster belongs to the postgres user.
  chown -R postgres:postgres "$dir"
  as_owner=(runuser -u postgres --)
fi
chmod 700 "$dir/data"

stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --no-locale --no-sync >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o \
  "-c listen_addresses='' -c unix_socket_directories='$dir/socket' -c unix_socket_permissions=0700 $durability -c max_connections=300" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }

export OSTRABEL_PG_HOST="$dir/socket"
node "$here/dist/cli.js" prepare
"$@"
