#!/usr/bin/env bash
# Nothing of the test-only hooks is in the shipped program: every symbol the
# hook library defines for others to use (functions and data alike) is looked
# for by name among every symbol a program defines. Symbols the library
# shares by vague linkage (template and inline instances, weak and unique)
# are not its own and are left out. A test program that links the hooks
# must show them all, so the check is known to see them where they are.
#   hooks_not_shipped.sh HOOK_LIBRARY WITNESS_PROGRAM NM PROGRAM [NM PROGRAM]...
set -euo pipefail
library=$1 witness=$2
shift 2

# Names without their parameter lists, demangled.
names() { cut -d' ' -f3- | sed 's/(.*//' | sort -u; }
# Every symbol a file defines, of any kind, global or local.
defined() { "$1" -C --defined-only "$2" | awk 'NF >= 3' | names; }

# The library's own: global and strong (text, data, read-only data, bss).
hooks=$(nm -C -g --defined-only "$library" | awk 'NF >= 3 && $2 ~ /^[TDRBGS]$/' | names)
count=$(printf '%s\n' "$hooks" | grep -c . || true)
if [ "$count" -lt 5 ]; then
  echo "FAIL: only $count symbols found in $library" >&2
  exit 1
fi
echo "hooks: $(printf '%s\n' "$hooks" | tr '\n' ' ')"

missing=$(comm -23 <(printf '%s\n' "$hooks") <(defined nm "$witness"))
if [ -n "$missing" ]; then
  echo "FAIL: the witness $witness lacks hooks it links: $missing" >&2
  exit 1
fi

status=0
while [ $# -ge 2 ]; do
  tool=$1 program=$2
  shift 2
  if [ ! -f "$program" ]; then
    echo "FAIL: $program is missing" >&2
    status=1
    continue
  fi
  found=$(comm -12 <(printf '%s\n' "$hooks") <(defined "$tool" "$program"))
  if [ -n "$found" ]; then
    echo "FAIL: $program defines test hooks:" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    status=1
  else
    echo "ok: $program defines none of them"
  fi
done
exit $status
