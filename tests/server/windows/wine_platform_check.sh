#!/usr/bin/env bash
# Runs the cross-compiled platform probe under Wine, in a Wine prefix of its own made for this run
# and removed after it.
#   wine_platform_check.sh <platform_probe.exe, or "" where no cross compiler was found>
# Exits 77 (skipped) when Wine or the probe is missing.
set -uo pipefail

probe=$1
if ! command -v wine >/dev/null; then
  echo "Wine is not installed: skipped"
  exit 77
fi
if [ -z "$probe" ] || [ ! -f "$probe" ]; then
  echo "no mingw-w64 cross compiler, so no probe was built: skipped"
  exit 77
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# A console program needs neither .NET nor a browser engine, and nothing may be downloaded.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# A zone one hour east of UTC without daylight saving, in the form both Wine and the C library
# read.
export TZ=CET-1
cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

start=$(date +%s)
if ! timeout 240 wine wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "wineboot failed:"
  cat "$work/wineboot.log"
  exit 1
fi
echo "Wine prefix made in $(($(date +%s) - start)) s"

mkdir "$work/scratch"
timeout 120 wine "$probe" "Z:$work/scratch" 2>&1
checks=$?
if [ $checks -ne 0 ]; then
  echo "platform probe exited with $checks"
  exit 1
fi

# Ctrl+C reaches the console control handler: Wine turns SIGINT into a console event.
out=$work/stop.txt
wine "$probe" --wait-for-stop >"$out" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -q "waiting for a stop request" "$out" && break
  sleep 0.1
done
kill -INT "$pid"
wait "$pid"
stopped=$?
cat "$out"
if [ $stopped -ne 0 ] || ! grep -q "^stop requested" "$out"; then
  echo "the stop request did not reach the console control handler (exit $stopped)"
  exit 1
fi
echo "platform checks held under Wine in $(($(date +%s) - start)) s"
