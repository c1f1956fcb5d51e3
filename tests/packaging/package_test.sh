#!/usr/bin/env bash
# Makes the Debian packages from this build folder with cpack and checks them as a shop would get
# them: lintian finds no error or warning; the desktop entry and AppStream metadata validate; the
# dependencies name the libraries the programs link (the cloud service none of Qt's); and the
# programs run from the unpacked packages. The cloud service is started the way its systemd unit
# says (its ExecStartPre, then its ExecStart) with a scratch environment and answers /health; the
# shipped example environment is refused for its placeholder secret; and the till, started
# through /usr/bin/orvanta, starts the package's own copy of the server and shows the first-run
# screen (tests/till/smoke/smoke.sh, which needs port 4100).
# Skipped (exit 77) when dpkg-deb or lintian is missing.
# Usage: package_test.sh <cpack> <build folder> <source folder>
set -u

cpack=$1
build=$2
source=$3

scratch=""
server_pid=""
fail() {
  echo "FAIL: $*"
  [ -n "$scratch" ] && [ -f "$scratch/server.out" ] && sed 's/^/  server: /' "$scratch/server.out"
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed (dpkg)"
command -v lintian >/dev/null || skip "lintian is not installed"

scratch=$(mktemp -d /tmp/orvanta-package-XXXXXX)
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# --- Build the packages ---------------------------------------------------------------------------
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { sed 's/^/  cpack: /' "$scratch/cpack.log"; fail "cpack failed"; }
till_deb=$(echo "$scratch"/out/orvanta_*.deb)
server_deb=$(echo "$scratch"/out/orvanta-server_*.deb)
[ -f "$till_deb" ] || fail "cpack made no orvanta package ($(ls "$scratch/out"))"
[ -f "$server_deb" ] || fail "cpack made no orvanta-server package ($(ls "$scratch/out"))"

# --- lintian --------------------------------------------------------------------------------------
# Overrides live in the packages, each with its reason; anything else at warning level or above
# fails.
lintian --fail-on error,warning "$till_deb" "$server_deb" \
  >"$scratch/lintian.out" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.out" | sed 's/^/  lintian: /'
[ "$lintian_status" = 0 ] || fail "lintian reports errors or warnings"

# --- Dependencies ---------------------------------------------------------------------------------
till_depends=$(dpkg-deb -f "$till_deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
for needed in libqt6widgets6 libsoci-core4.0 fonts-dejavu-core; do
  [[ "$till_depends" == *"$needed"* ]] || fail "orvanta does not depend on $needed: $till_depends"
done
for needed in adduser libsoci-core4.0 fonts-dejavu-core; do
  [[ "$server_depends" == *"$needed"* ]] ||
    fail "orvanta-server does not depend on $needed: $server_depends"
done
[[ "$server_depends" != *libqt6* ]] || fail "orvanta-server depends on Qt: $server_depends"

# --- Unpack ---------------------------------------------------------------------------------------
root="$scratch/root"
dpkg-deb -x "$till_deb" "$root" || fail "dpkg-deb -x $till_deb failed"
dpkg-deb -x "$server_deb" "$root" || fail "dpkg-deb -x $server_deb failed"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "the desktop entry is invalid"
else
  echo "note: desktop-file-validate is not installed; the desktop entry was not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$root" >"$scratch/appstream.out" 2>&1 ||
    { cat "$scratch/appstream.out"; fail "the AppStream metadata does not validate"; }
else
  echo "note: appstreamcli is not installed; the AppStream metadata was not validated"
fi

# --- The cloud service, as its unit runs it -------------------------------------------------------
unit="$root/lib/systemd/system/orvanta-server.service"
[ -f "$unit" ] || fail "no systemd unit in orvanta-server"
unit_value() { sed -n "s/^$1=//p" "$unit"; }
env_file=$(unit_value EnvironmentFile)
start_pre=$(unit_value ExecStartPre)
start=$(unit_value ExecStart)
[ "$(unit_value StateDirectory)" = orvanta ] || fail "the unit does not keep its data in /var/lib/orvanta"
[ "$(unit_value Restart)" = on-failure ] || fail "the unit does not restart on failure"
[ -f "$root$env_file" ] || fail "the unit reads $env_file, which the package does not ship"
[ -x "$root${start%% *}" ] || fail "the unit starts ${start%% *}, which the package does not ship"
[ -x "$root${start_pre%% *}" ] || fail "the unit runs ${start_pre%% *}, which the package does not ship"

# Runs a command of the unit (its program taken from the unpacked package) in the environment
# that an environment file gives, as systemd reads it: KEY=value lines, # for comments. It
# replaces the shell it runs in, so it is called in a subshell: ( ... ) or with &.
run_as_unit() {
  local file=$1 command=$2
  local -a environment
  mapfile -t environment < <(grep -E '^[A-Z_]+=' "$file")
  # shellcheck disable=SC2086  # the unit's command line splits on spaces, as systemd splits it
  cd "$scratch/state" && exec env -i PATH=/usr/bin:/bin "${environment[@]}" "$root"$command
}
mkdir -p "$scratch/state"

# The example as shipped: its placeholder secret is refused before anything is opened.
(run_as_unit "$root$env_file" "$start") >"$scratch/example.out" 2>&1 &&
  fail "the cloud service started with the shipped example environment"
grep -q JWT_SECRET "$scratch/example.out" ||
  fail "the refusal does not name JWT_SECRET: $(cat "$scratch/example.out")"

secret=$(head -c 36 /dev/urandom | base64 | tr '+/' '-_')
cat >"$scratch/cloud.env" <<ENV
# a scratch environment
DATABASE_URL=file:$scratch/state/cloud.db
JWT_SECRET=$secret
HOST=127.0.0.1
PORT=0
ENV
(run_as_unit "$scratch/cloud.env" "$start_pre") >"$scratch/server.out" 2>&1 ||
  fail "the unit's ExecStartPre ($start_pre) failed"
[ -f "$scratch/state/cloud.db" ] || fail "migrate deploy made no database"
run_as_unit "$scratch/cloud.env" "$start" >>"$scratch/server.out" 2>&1 &
server_pid=$!

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the cloud service exited during start-up"
  sleep 0.1
done
[ -n "$port" ] || fail "the cloud service never said where it listens"
grep -q '^running as the cloud service$' "$scratch/server.out" ||
  fail "the unit's ExecStart did not start the cloud service"

# An HTTP GET without curl: prints the answer's body.
http_get() {
  { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null || return 1
  printf 'GET %s HTTP/1.0\r\nHost: localhost\r\n\r\n' "$1" >&3
  local answer
  answer=$(timeout 5 cat <&3)
  exec 3<&-
  printf '%s' "${answer#*$'\r\n\r\n'}"
}
health=$(http_get /health)
case "$health" in *'"ok"'*) ;; *) fail "the cloud service does not answer /health ($health)" ;; esac

kill -TERM "$server_pid"
wait "$server_pid"
server_status=$?
server_pid=""
[ "$server_status" = 0 ] || fail "the cloud service exited with $server_status on SIGTERM, not 0"

# --- The till, through the link the package puts on the PATH --------------------------------------
[ -L "$root/usr/bin/orvanta" ] || fail "orvanta has no /usr/bin/orvanta link"
[ -x "$root/usr/lib/orvanta/server/orvanta-server" ] || fail "orvanta has no server of its own"
"$source/tests/till/smoke/smoke.sh" "$root/usr/bin/orvanta"
smoke_status=$?
[ "$smoke_status" = 77 ] && skip "the till's first run was not checked (see above)"
[ "$smoke_status" = 0 ] || fail "the unpacked till did not reach its first-run screen"

echo "PASS: packages built and lintian-clean; unpacked, the cloud service ran as its unit says" \
  "and the till started its own server to the first-run screen"
