#!/usr/bin/env bash
# Checks that every server translation unit compiles for Windows: mingw-w64 in syntax-only mode,
# the Windows implementation of each platform file in place of the POSIX one.
#   mingw_syntax_check.sh <compiler, or ""> <file listing the sources> <file listing the flags>
# Exits 77 (skipped) when the cross compiler is missing.
set -uo pipefail

compiler=$1
sources=$2
flags=$3

if [ -z "$compiler" ] || ! command -v "$compiler" >/dev/null; then
  echo "mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix) not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export compiler flags work

start=$(date +%s)
# The big headers every file reads (cpp-httplib with the Windows API, JSON, SOCI) are parsed once
# into a precompiled header; that halves the time of each file.
mapfile -t flag_list <"$flags"
printf '#include <httplib.h>\n#include <nlohmann/json.hpp>\n#include <soci/soci.h>\n' \
  >"$work/common.h"
if ! "$compiler" "${flag_list[@]}" -x c++-header "$work/common.h" -o "$work/common.h.gch" \
  >"$work/common.txt" 2>&1; then
  echo "FAILED precompiling cpp-httplib, nlohmann/json and SOCI for Windows"
  cat "$work/common.txt"
  exit 1
fi

check() {
  local source=$1 out
  mapfile -t flag_list <"$flags"
  out="$work/$(echo "$source" | tr '/' '_').txt"
  if ! "$compiler" -fsyntax-only "${flag_list[@]}" -include "$work/common.h" -Winvalid-pch \
    "$source" >"$out" 2>&1; then
    echo "FAILED $source"
    cat "$out"
    return 1
  fi
  # The Linux build has no warnings; the Windows one may not add any.
  if [ -s "$out" ]; then
    echo "WARNINGS $source"
    cat "$out"
    return 1
  fi
}
export -f check

count=$(grep -c . "$sources")
# Two at a time, as many as the machine has cores.
if xargs -a "$sources" -d '\n' -P 2 -n 1 bash -c 'check "$1"' _; then
  echo "$count translation units compile for Windows ($(($(date +%s) - start)) s)"
else
  echo "some translation units do not compile for Windows"
  exit 1
fi
