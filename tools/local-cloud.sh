#!/usr/bin/env bash
# A local cloud for trying KELVORANTE on one machine: a MariaDB server holding
# the cloud schema and our object store, both on 127.0.0.1 only, with a
# throwaway service key. Everything lives in one folder that "stop" removes.
#
#   tools/local-cloud.sh start              start both and print the settings to use
#   tools/local-cloud.sh settings FILE...   merge the cloud's settings into each
#                                           settings file (created when missing)
#   tools/local-cloud.sh stop               stop both and remove the folder
#
# The script never runs the program and writes no config folder of its own: the
# program keeps its own settings file, secret key and data folder, and only the
# cloud's settings are merged into that file (the other lines stay as they are).
#
# Environment: KV_LOCAL_CLOUD_DIR (folder), KV_LOCAL_CLOUD_DB_PORT (33306),
# KV_LOCAL_CLOUD_STORE_PORT (38080).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIR=${KV_LOCAL_CLOUD_DIR:-/tmp/kv-local-cloud-$(id -u)}
DB_PORT=${KV_LOCAL_CLOUD_DB_PORT:-33306}
STORE_PORT=${KV_LOCAL_CLOUD_STORE_PORT:-38080}
SCHEMA=orvel_tane
DB_ACCOUNT=kvlocal
SERVICE_ACCOUNT=kelvorante-storage@local-cloud.invalid
# Only the cloud's settings, in the program's settings file format.
CLOUD_SETTINGS="$DIR/cloud-settings.conf"

die() {
    echo "local-cloud: $*" >&2
    exit 1
}

# The pid in a pid file when that process still runs.
live_pid() {
    local pid
    [ -f "$1" ] || return 1
    pid=$(cat "$1")
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

find_objectstore() {
    local b
    for b in build/release build/test build; do
        if [ -x "$ROOT/$b/tools/objectstore/kv-objectstore" ]; then
            echo "$ROOT/$b/tools/objectstore/kv-objectstore"
            return 0
        fi
    done
    echo "Building kv-objectstore in build/release" >&2
    cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >&2
    cmake --build "$ROOT/build/release" --target kv-objectstore -j 4 >&2
    echo "$ROOT/build/release/tools/objectstore/kv-objectstore"
}

make_keys() {
    local keys="$DIR/keys"
    mkdir -p "$keys"
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=kv-local-cloud" \
        -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null
    openssl pkey -in "$keys/key.pem" -pubout -out "$keys/public.pem"
    openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -name privatekey \
        -out "$keys/certif.p12" -passout "file:$DIR/secrets/p12"
    rm -f "$keys/key.pem"
    chmod 600 "$keys"/*
}

# wait_ready PIDFILE LOG NAME CHECK...: waits up to 30 s for CHECK to succeed
# while the process runs; otherwise shows its log and gives up.
wait_ready() {
    local pidfile=$1 log=$2 name=$3
    shift 3
    for _ in $(seq 1 300); do
        "$@" >/dev/null 2>&1 && return 0
        live_pid "$pidfile" >/dev/null || break
        sleep 0.1
    done
    cat "$log" >&2 || true
    die "$name did not start"
}

start_db() {
    local db="$DIR/db" as_user=()
    [ "$(id -u)" -eq 0 ] && as_user=(--user=root)
    mkdir -p "$db/data" "$db/tmp"
    mariadb-install-db --no-defaults "${as_user[@]}" --datadir="$db/data" --skip-test-db \
        --auth-root-authentication-method=socket >"$db/install.log" 2>&1 ||
        { cat "$db/install.log" >&2; die "mariadb-install-db failed"; }
    nohup mariadbd --no-defaults "${as_user[@]}" --datadir="$db/data" --tmpdir="$db/tmp" \
        --socket="$db/mysqld.sock" --pid-file="$db/mysqld.pid" --log-error="$db/error.log" \
        --port="$DB_PORT" --bind-address=127.0.0.1 --skip-name-resolve \
        --max-allowed-packet=64M --innodb-log-file-size=16M >/dev/null 2>&1 &
    echo $! >"$DIR/mariadbd.pid"
    wait_ready "$DIR/mariadbd.pid" "$db/error.log" "MariaDB" \
        mariadb-admin --no-defaults --socket="$db/mysqld.sock" -uroot --silent ping
}

load_schema() {
    local sql=(mariadb --no-defaults --socket="$DIR/db/mysqld.sock" -uroot)
    "${sql[@]}" -e "CREATE DATABASE \`$SCHEMA\` CHARACTER SET utf8mb4"
    "${sql[@]}" "$SCHEMA" <"$ROOT/sql/cloud_schema.sql"
    # One database account for every company of the local cloud.
    sed -e "s/@LOGIN@/$DB_ACCOUNT/g" -e "s/@PASSWORD@/$(cat "$DIR/secrets/db")/g" -e "s/@CLOUD_DB@/$SCHEMA/g" \
        "$ROOT/sql/cloud_account.sql" | "${sql[@]}"
}

start_store() {
    local bin
    bin=$(find_objectstore)
    rm -f "$DIR/objectstore.port"
    nohup "$bin" --port "$STORE_PORT" --public-key "$DIR/keys/public.pem" --account "$SERVICE_ACCOUNT" \
        --port-file "$DIR/objectstore.port" >"$DIR/objectstore.log" 2>&1 &
    echo $! >"$DIR/objectstore.pid"
    wait_ready "$DIR/objectstore.pid" "$DIR/objectstore.log" "the object store" test -s "$DIR/objectstore.port"
}

write_settings() {
    cat >"$CLOUD_SETTINGS" <<EOF
[Database]
cloudHostProduction=127.0.0.1
cloudHostOther=127.0.0.1
cloudPort=$DB_PORT
cloudSchema=$SCHEMA
cloudUser=$DB_ACCOUNT
cloudPassword=$(cat "$DIR/secrets/db")

[Network]
connectivityTestUrl=http://127.0.0.1:$STORE_PORT/

[cloudStorage]
baseUrl=http://127.0.0.1:$STORE_PORT
keyFile=$DIR/keys/certif.p12
keyPassword=$(cat "$DIR/secrets/p12")
serviceAccount=$SERVICE_ACCOUNT
EOF
    chmod 600 "$CLOUD_SETTINGS"
}

print_settings() {
    echo "Local cloud running in $DIR:"
    echo "  cloud database  127.0.0.1:$DB_PORT, schema $SCHEMA"
    echo "  object store    http://127.0.0.1:$STORE_PORT"
    echo "Its settings, in $CLOUD_SETTINGS:"
    sed -e 's/^\(cloudPassword\|keyPassword\)=.*/\1=.../' -e 's/^/    /' "$CLOUD_SETTINGS"
    echo "Merge them into the program's settings file while the program is not running:"
    echo "    $0 settings ${XDG_CONFIG_HOME:-$HOME/.config}/Norva/KELVORANTE.conf"
    echo "then start it as usual (./run.sh). That file points at the local cloud until you change it."
}

# Sets each key of the cloud's settings in a settings file, in its group, and
# leaves every other line as it was.
merge_settings() {
    /usr/bin/python3 - "$CLOUD_SETTINGS" "$1" <<'PY'
import os
import sys

source, target = sys.argv[1], sys.argv[2]
wanted = {}
group = None
with open(source, encoding="utf-8") as f:
    for line in f.read().splitlines():
        text = line.strip()
        if not text:
            continue
        if text.startswith("[") and text.endswith("]"):
            group = text[1:-1]
            wanted.setdefault(group, [])
        else:
            wanted[group].append((text.split("=", 1)[0].strip(), text))
lines = []
if os.path.exists(target):
    with open(target, encoding="utf-8") as f:
        lines = f.read().splitlines()
for group, entries in wanted.items():
    header = next((i for i, l in enumerate(lines) if l.strip() == "[%s]" % group), None)
    if header is None:
        if lines and lines[-1].strip():
            lines.append("")
        lines.append("[%s]" % group)
        lines.extend(text for _, text in entries)
        continue
    end = next((i for i in range(header + 1, len(lines)) if lines[i].strip().startswith("[")), len(lines))
    for key, text in entries:
        at = next((i for i in range(header + 1, end) if lines[i].split("=", 1)[0].strip() == key), None)
        if at is not None:
            lines[at] = text
            continue
        at = end
        while at > header + 1 and not lines[at - 1].strip():
            at -= 1
        lines.insert(at, text)
        end += 1
fd = os.open(target + ".kv-new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with os.fdopen(fd, "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
os.replace(target + ".kv-new", target)
PY
}

cmd_settings() {
    [ $# -gt 0 ] || die "usage: $0 settings <settings file>..."
    [ -f "$CLOUD_SETTINGS" ] || die "no local cloud is running (start it with: $0 start)"
    local file
    for file in "$@"; do
        mkdir -p "$(dirname "$file")"
        merge_settings "$file" || die "could not write $file"
        echo "Local cloud settings merged into $file"
    done
}

cmd_start() {
    if live_pid "$DIR/mariadbd.pid" >/dev/null && live_pid "$DIR/objectstore.pid" >/dev/null; then
        print_settings
        return 0
    fi
    [ -f "$ROOT/sql/cloud_schema.sql" ] || die "sql/cloud_schema.sql is missing"
    cmd_stop >/dev/null
    [ -e "$DIR" ] && die "$DIR exists and is not a local cloud folder"
    mkdir -p "$DIR/secrets"
    chmod 700 "$DIR"
    touch "$DIR/.kv-local-cloud"
    openssl rand -hex 16 >"$DIR/secrets/db"
    openssl rand -hex 16 >"$DIR/secrets/p12"
    chmod 600 "$DIR/secrets"/*
    make_keys
    start_db
    load_schema
    start_store
    write_settings
    print_settings
}

# Waits up to 10 s for a process to end.
wait_gone() {
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

cmd_stop() {
    local pid
    if pid=$(live_pid "$DIR/objectstore.pid"); then
        kill "$pid" && wait_gone "$pid" || true
    fi
    if pid=$(live_pid "$DIR/mariadbd.pid"); then
        mariadb-admin --no-defaults --socket="$DIR/db/mysqld.sock" -uroot shutdown >/dev/null 2>&1 || kill "$pid"
        wait_gone "$pid" || kill -9 "$pid" 2>/dev/null || true
    fi
    # Only a folder that this script made is removed.
    [ -f "$DIR/.kv-local-cloud" ] && rm -rf "$DIR"
    echo "Local cloud stopped"
}

case "${1:-}" in
start) cmd_start ;;
settings)
    shift
    cmd_settings "$@"
    ;;
stop) cmd_stop ;;
*)
    echo "usage: $0 start|settings <settings file>...|stop" >&2
    exit 2
    ;;
esac
