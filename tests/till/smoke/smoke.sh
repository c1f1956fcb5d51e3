#!/usr/bin/env bash
# Starts the real till under Xvfb with a fresh home folder and checks that it starts its local
# backend through the supervisor and stays up on a fresh install (which shows first-run setup).
# The till's backend address is fixed at build time to localhost:4100, so the test needs that
# port; when something else holds it the test is skipped (exit 77).
# Usage: smoke.sh <path to the orvanta executable>
set -u

till="$1"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "$home/till.out" ] && sed 's/^/  till: /' "$home/till.out"; exit 1; }

command -v xvfb-run >/dev/null || skip "xvfb-run is not installed"
[ -x "$till" ] || fail "no till at $till"
[ -x "$(dirname "$till")/server/orvanta-server" ] || fail "no server beside the till"

# An HTTP GET without curl: prints the answer's body.
http_get() {
  { exec 3<>"/dev/tcp/127.0.0.1/4100"; } 2>/dev/null || return 1
  printf 'GET %s HTTP/1.0\r\nHost: localhost\r\n\r\n' "$1" >&3
  local answer
  answer=$(timeout 5 cat <&3)
  exec 3<&-
  printf '%s' "${answer#*$'\r\n\r\n'}"
}

port_in_use() { [ -n "$(ss -ltnH 'sport = :4100' 2>/dev/null)" ]; }
port_in_use && skip "port 4100 is in use"

home=$(mktemp -d /tmp/orvanta-smoke-XXXXXX)
till_pid=""
xvfb_pid=""
cleanup() {
  # Ending the till lets xvfb-run stop its X server.
  [ -n "$till_pid" ] && kill "$till_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  # The backend was started detached by the till; stop the one listening on 4100 if it is ours.
  for pid in $(ss -ltnpH 'sport = :4100' 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^DATABASE_URL=file:$home/"; then
      kill "$pid" 2>/dev/null
    fi
  done
  rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
chmod 700 "$home/run"
env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
  xvfb-run -a bash -c '"$0" & echo $! >"$1"; wait $!' "$till" "$home/till.pid" \
  >"$home/till.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -s "$home/till.pid" ] && break
  sleep 0.2
done
till_pid=$(cat "$home/till.pid" 2>/dev/null)
[ -n "$till_pid" ] || fail "xvfb-run did not start the till"

# The supervisor waits at most 40 rounds; allow for a slow, busy machine.
health=""
for _ in $(seq 1 120); do
  health=$(http_get /health) && [ -n "$health" ] && break
  kill -0 "$till_pid" 2>/dev/null || fail "the till exited during start-up"
  sleep 0.5
done
case "$health" in *'"ok"'*) ;; *) fail "the local backend never answered /health ($health)" ;; esac

log="$home/data/Orvanta/Orvanta/server.log"
[ -f "$log" ] || fail "no server.log in the application-support folder ($(find "$home/data" -type f))"
[ -f "$home/data/Orvanta/Orvanta/orvantix.db" ] || fail "no database in the application-support folder"

status=$(http_get /api/setup/status)
case "$status" in *'"needsSetup":true'*) ;; *) fail "a fresh install should need setup ($status)" ;; esac

sleep 2
kill -0 "$till_pid" 2>/dev/null || fail "the till did not stay up"
echo "PASS: backend started by the till, fresh install awaiting setup"
