#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The module's dynamic symbols are exactly the export table's names: nothing more is visible,
# nothing listed is missing.
set -euo pipefail
module=$1 table=$2
expected=$(grep -E '^[0-9]' "$table" | awk '{print $2}' | sort)
actual=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtWi]$/ {print $3}' | sort)
if [ "$expected" != "$actual" ]; then
  diff <(echo "$expected") <(echo "$actual") | sed 's/^</missing:/; s/^>/unexpected:/' >&2
  exit 1
fi
echo "exports match $table: $(echo "$actual" | wc -l) names"
