#!/usr/bin/env bash
# Makes BDD.zip, the program's initial database folder "BDD": a MariaDB data
# directory holding the local schema and the program's accounts, the "version"
# file, the option file and the launchers bin/mysqld, bin/mysqladmin and
# bin/mysql over the system's MariaDB programs.
#
# The program's account is locked, under a throwaway password: each
# installation gives it a password of its own at its first start, through the
# administrator's socket.
#
# usage: make_bdd.sh <local_schema.sql> <local_accounts.sql> <schema name>
#                    <work folder> <output zip>
set -euo pipefail

schema_sql=$1
accounts_sql=$2
schema=$3
work=$4
out=$5
password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
here=$(cd "$(dirname "$0")" && pwd)

find_program() {
    for candidate in "$(command -v "$1" 2>/dev/null || true)" "/usr/sbin/$1" "/usr/bin/$1"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    echo "make_bdd: $1 not found (package mariadb-server / mariadb-client)" >&2
    exit 1
}
install_db=$(find_program mariadb-install-db)
mariadbd=$(find_program mariadbd)
admin=$(find_program mariadb-admin)
client=$(find_program mariadb)

# A short private folder for the build-time server's socket (paths of Unix
# sockets are limited to about 107 bytes).
run=$(mktemp -d /tmp/kvbdd.XXXXXX)
server=""
cleanup() {
    if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
        kill -TERM "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$run"
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work/BDD/bin" "$work/BDD/data" "$work/BDD/tmp" "$work/BDD/run" "$work/BDD/exchange"
bdd=$(cd "$work/BDD" && pwd)
me=$(id -un)

"$install_db" --no-defaults --user="$me" --datadir="$bdd/data" --tmpdir="$bdd/tmp" \
    --auth-root-authentication-method=normal --skip-test-db --innodb-log-file-size=4M \
    > "$run/install.log" 2>&1 || { cat "$run/install.log" >&2; exit 1; }

# The build-time server has no network at all.
"$mariadbd" --no-defaults --user="$me" --datadir="$bdd/data" --tmpdir="$bdd/tmp" \
    --socket="$run/s.sock" --pid-file="$run/s.pid" --log-error="$run/server.log" \
    --skip-networking --skip-log-bin --innodb-log-file-size=4M --innodb-buffer-pool-size=32M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci &
server=$!
sql() { "$client" --no-defaults --socket="$run/s.sock" --user=root "$@"; }
for _ in $(seq 1 300); do
    "$admin" --no-defaults --socket="$run/s.sock" --user=root ping > /dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || { cat "$run/server.log" >&2; exit 1; }
    sleep 0.1
done

# The administrator stays reachable through the socket only; the program's
# own account comes from local_accounts.sql.
sql -e "DROP USER IF EXISTS 'root'@'127.0.0.1', 'root'@'::1', 'root'@'$(hostname)', ''@'localhost', ''@'$(hostname)';"
sql -e "CREATE DATABASE \`$schema\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;"
sql "$schema" < "$schema_sql"
# The password becomes the body of a quoted SQL string.
escaped=$(printf '%s' "$password" | sed -e 's/\\/\\\\/g' -e "s/'/''/g")
/usr/bin/python3 - "$accounts_sql" "$schema" "$escaped" <<'PY' | sql
import sys
text = open(sys.argv[1], encoding="utf-8").read()
print(text.replace("@LOCAL_DB@", sys.argv[2]).replace("@LOCAL_PASSWORD@", sys.argv[3]))
PY
sql -e "ALTER USER 'OrvelTane'@'127.0.0.1' ACCOUNT LOCK; ALTER USER 'OrvelTane'@'localhost' ACCOUNT LOCK;"
sql -e "FLUSH PRIVILEGES;"

"$admin" --no-defaults --socket="$run/s.sock" --user=root shutdown
wait "$server" || true
server=""

rm -rf "$bdd/tmp"/* "$bdd/run"/* "$bdd/exchange"/*
echo -n 1 > "$bdd/version"
for f in mysqld mysqladmin mysql kv-db-common; do
    cp "$here/bdd/$f" "$bdd/bin/$f"
done
chmod 755 "$bdd/bin/mysqld" "$bdd/bin/mysqladmin" "$bdd/bin/mysql"
chmod 644 "$bdd/bin/kv-db-common"
chmod 700 "$bdd" "$bdd/data" "$bdd/tmp" "$bdd/run" "$bdd/exchange"
# An option file for the build folder; the launchers rewrite it wherever the
# folder is unpacked.
(BIN="$bdd/bin"; . "$bdd/bin/kv-db-common"; kv_write_options)

/usr/bin/python3 - "$work" "$out" <<'PY'
import os, sys, zipfile
work, out = sys.argv[1], sys.argv[2]
tmp = out + ".part"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for root, dirs, files in os.walk(os.path.join(work, "BDD")):
        dirs.sort()
        rel_root = os.path.relpath(root, work)
        z.write(root, rel_root + "/")
        for name in sorted(files):
            z.write(os.path.join(root, name), os.path.join(rel_root, name))
os.replace(tmp, out)
PY
