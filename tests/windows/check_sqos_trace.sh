#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the SqosTrace test of both modules under wine with its file channel traced, and checks that
# every CreateFileW of a name under the test's folder tevrak-sqos-* asked for identification only:
# SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION (0x110000) in its flags, no higher level.
#   check_sqos_trace.sh WINE WINEPREFIX PROGRAM.exe
set -euo pipefail
wine=$1 prefix=$2 program=$3
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
WINEPREFIX=$prefix WINEDEBUG=+file WINEDLLOVERRIDES="mscoree,mshtml=" \
  "$wine" "$program" --gtest_filter='BothModules/ModuleFolders.SqosTrace/*' > /dev/null 2> "$trace" ||
  { echo "the SqosTrace test failed"; grep -a 'Failure' -A3 "$trace" || true; exit 1; }
opens=$(grep -a 'trace:file:CreateFileW L"[^"]*tevrak-sqos-' "$trace" | tr -d '\r' || true)
[ -n "$opens" ] || { echo "no CreateFileW of the test's names in the trace"; exit 1; }
bad=0
for module in Legacy Udr; do
  count=$(grep -c "tevrak-sqos-[0-9]*-$module" <<< "$opens" || true)
  echo "$module: $count opens of the test's names"
  [ "$count" -ge 4 ] || { echo "$module: fewer opens than the test's four calls"; bad=1; }
done
while read -r line; do
  flags=$(grep -o 'attributes 0x[0-9a-f]*' <<< "$line" | cut -d' ' -f2)
  # SECURITY_SQOS_PRESENT with SECURITY_IDENTIFICATION: bits 0x100000 and 0x30000 (the level) = 0x10000
  if (( (flags & 0x100000) == 0 || (flags & 0x30000) != 0x10000 )); then
    echo "lends the server's identity: $line"; bad=1
  fi
done <<< "$opens"
[ "$bad" = 0 ] && echo "every open asked for identification only"
exit "$bad"
