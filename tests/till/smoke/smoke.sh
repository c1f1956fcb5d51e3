#!/usr/bin/env bash
# Starts the real till under Xvfb with a fresh home folder and checks, from the outside, a fresh
# install's first run: the till starts its local backend through the supervisor, which keeps the
# backend's files (database, log, owner-only signing secret) in the application-support folder;
# the window shows the first-run form while the backend reports that setup is needed;
# a SIGTERM ends the till cleanly with status 0; and the backend, started detached, keeps serving
# after the till is gone until this test stops it.
# The till's backend address is fixed at build time to localhost:4100, so the test needs that
# port; when something else holds it the test is skipped (exit 77).
# Usage: smoke.sh <path to the orvanta executable, or a link to it>
set -u

till="$1"
# main() sizes the window to this on start; the X screen is made large enough to hold it.
window_width=1280
window_height=800

home=""
log=""
fail() {
  echo "FAIL: $*"
  [ -n "$home" ] && [ -f "$home/till.out" ] && sed 's/^/  till: /' "$home/till.out"
  [ -n "$log" ] && [ -f "$log" ] && sed 's/^/  server.log: /' "$log"
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }

command -v xvfb-run >/dev/null || skip "xvfb-run is not installed"
command -v xwd >/dev/null || skip "xwd is not installed"
[ -x "$till" ] || fail "no till at $till"
# The till looks beside its real executable, so a link to it (as the package installs) works too.
[ -x "$(dirname "$(readlink -f "$till")")/server/orvanta-server" ] ||
  fail "no server beside the till"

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

# Runs "$@" every 0.1 s until it succeeds or at least $1 seconds have passed.
poll() {
  local deadline=$((SECONDS + $1 + 1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# A process that has ended but not been reaped yet (state Z) counts as gone.
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
alive() { ! gone "$1"; }
port_free() { ! port_in_use; }

home=$(mktemp -d /tmp/orvanta-smoke-XXXXXX)
app_data="$home/data/Orvanta/Orvanta"
log="$app_data/server.log"
secret_file="$app_data/jwt_secret.txt"
till_pid=""
xvfb_pid=""

# The backends listening on 4100 that were started for this test's home folder.
our_servers() {
  local pid
  for pid in $(ss -ltnpH 'sport = :4100' 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^DATABASE_URL=file:$home/" && echo "$pid"
  done
}

stop_process() {
  kill -TERM "$1" 2>/dev/null || return 0
  poll 10 gone "$1" || kill -KILL "$1" 2>/dev/null
}

cleanup() {
  # Ending the till lets xvfb-run stop its X server.
  [ -z "$till_pid" ] && [ -s "$home/till.pid" ] && till_pid=$(cat "$home/till.pid")
  [ -n "$till_pid" ] && stop_process "$till_pid"
  if [ -n "$xvfb_pid" ]; then
    poll 10 gone "$xvfb_pid" || kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  local pid
  for pid in $(our_servers); do stop_process "$pid"; done
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
chmod 700 "$home/run"
# The wrapper hands back what the test needs from inside xvfb-run: the X display and its
# authority file (for the screenshot), the till's pid, and the till's exit status.
# shellcheck disable=SC2016  # the wrapper expands its own variables
env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
  xvfb-run -a -s "-screen 0 1600x1024x24" bash -c '
    printf "%s\n%s\n" "$DISPLAY" "$XAUTHORITY" >"$1.display"
    "$0" & echo $! >"$1.pid"
    wait $!
    echo $? >"$1.status"' "$till" "$home/till" \
  >"$home/till.out" 2>&1 &
xvfb_pid=$!
poll 10 test -s "$home/till.pid" || fail "xvfb-run did not start the till"
till_pid=$(cat "$home/till.pid")
{ read -r display && read -r xauthority; } <"$home/till.display"

# --- The supervisor starts the backend -----------------------------------------------------------
# The supervisor waits at most 40 rounds; allow for a slow, busy machine.
health=""
for _ in $(seq 1 120); do
  health=$(http_get /health) && [ -n "$health" ] && break
  alive "$till_pid" || fail "the till exited during start-up"
  sleep 0.5
done
case "$health" in *'"ok"'*) ;; *) fail "the local backend never answered /health ($health)" ;; esac

server_pid=$(our_servers)
[ -n "$server_pid" ] || fail "the backend on port 4100 was not started for this home folder"

# --- Its files in the application-support folder --------------------------------------------------
[ -f "$log" ] || fail "no server.log in the application-support folder ($(find "$home/data" -type f))"
grep -q '^--- migrate ' "$log" || fail "server.log does not record the migration"
[ -f "$app_data/orvantix.db" ] || fail "no database in the application-support folder"
[ -f "$secret_file" ] || fail "no jwt_secret.txt in the application-support folder"
mode=$(stat -c %a "$secret_file")
[ "$mode" = 600 ] || fail "jwt_secret.txt should be readable by its owner only, its mode is $mode"
secret=$(cat "$secret_file")
[[ "$secret" =~ ^[A-Za-z0-9_-]{64}$ ]] || fail "jwt_secret.txt does not hold a 64-character secret"
tr '\0' '\n' <"/proc/$server_pid/environ" | grep -qxF "JWT_SECRET=$secret" ||
  fail "the backend was not given the stored secret"

status=$(http_get /api/setup/status)
case "$status" in *'"needsSetup":true'*) ;; *) fail "a fresh install should need setup ($status)" ;; esac

# --- The window shows the first-run form -----------------------------------------------------------
# Dumps of the till's own window (found by its title) until one shows more than the splash: the
# splash is the background colour all over but for a small spinner, while the first-run form's
# card covers a good part of the window. A window of the wrong size or one never painted fails.
shot="$home/window.xwd"
screenshot() {
  DISPLAY="$display" XAUTHORITY="$xauthority" xwd -silent -name Orvanta -out "$shot" 2>/dev/null
}
# One big-endian 32-bit field of the dump's header, by its index.
xwd_field() { od -An -tu4 --endian=big -j $(($1 * 4)) -N4 "$shot" | tr -d ' '; }
shot_size() { echo "$(xwd_field 4)x$(xwd_field 5)"; }
# How many pixels have the dump's most common colour.
background_pixels() {
  local pixels_from=$(($(xwd_field 0) + $(xwd_field 19) * 12))
  tail -c +$((pixels_from + 1)) "$shot" | od -An -v -tx4 -w4 | sort | uniq -c | sort -rn |
    awk '{ print $1; exit }'
}
shows_form() {
  screenshot && [ "$(shot_size)" = "${window_width}x${window_height}" ] &&
    [ $(($(background_pixels) * 10)) -lt $((window_width * window_height * 9)) ]
}
if ! poll 20 shows_form; then
  [ -s "$shot" ] || fail "no window titled Orvanta to take a screenshot of"
  [ "$(shot_size)" = "${window_width}x${window_height}" ] ||
    fail "the window's screenshot is $(shot_size), not ${window_width}x${window_height}"
  fail "the window shows only the splash or nothing ($(background_pixels) pixels of one colour)"
fi

# --- A SIGTERM ends the till cleanly --------------------------------------------------------------
alive "$till_pid" || fail "the till did not stay up"
kill -TERM "$till_pid"
poll 15 gone "$till_pid" || fail "the till did not exit within 15 s of SIGTERM"
poll 10 gone "$xvfb_pid" || fail "xvfb-run did not finish after the till exited"
wait "$xvfb_pid"
till_pid=""
xvfb_pid=""
[ -f "$home/till.status" ] || fail "the till's exit status was not recorded"
till_status=$(cat "$home/till.status")
[ "$till_status" = 0 ] || fail "the till exited with status $till_status after SIGTERM, not 0"

# --- The backend outlives the till ----------------------------------------------------------------
alive "$server_pid" || fail "the backend stopped with the till"
health=$(http_get /health)
case "$health" in *'"ok"'*) ;; *) fail "the backend no longer answers /health after the till exited ($health)" ;; esac

stop_process "$server_pid"
gone "$server_pid" || fail "the backend did not stop"
poll 10 port_free || fail "port 4100 is still in use after the backend stopped"
echo "PASS: backend started by the till with its files, first run drawn, clean exit on SIGTERM," \
  "backend outlived the till"
