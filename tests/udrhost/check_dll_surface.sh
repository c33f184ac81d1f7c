#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a Windows DLL shows the loader, read from its tables with objdump -p: it exports exactly
# the names given, and imports no DLL outside the allowed system DLLs.
# usage: check_dll_surface.sh OBJDUMP DLL "EXPORT..." "ALLOWED_IMPORT..."
set -euo pipefail
objdump=$1 dll=$2 expected_exports=$3 allowed_imports=$4
dump=$("$objdump" -p "$dll")
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {names = 1; next} names && /^\t\[/ {print $NF; next} {names = 0}' \
  <<<"$dump" | sort | xargs)
imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump" | sort | xargs)
status=0
if [ "$exports" != "$(tr ' ' '\n' <<<"$expected_exports" | sort | xargs)" ]; then
  echo "exports: '$exports', expected '$expected_exports'" >&2
  status=1
fi
for import in $imports; do
  if ! grep -qiw -- "$import" <<<"$allowed_imports"; then
    echo "imports $import, which is not among: $allowed_imports" >&2
    status=1
  fi
done
echo "$(basename "$dll") exports: $exports; imports: $imports"
exit $status
