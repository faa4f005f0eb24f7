#!/usr/bin/env bash
# The test-only hooks are not in the shipped program: every function the
# hook library defines is looked for by name among the functions a program
# defines. A test program that links the hooks must show them all, so the
# check is known to see them where they are.
#   hooks_not_shipped.sh HOOK_LIBRARY WITNESS_PROGRAM NM PROGRAM [NM PROGRAM]...
set -euo pipefail
library=$1 witness=$2
shift 2

# Defined functions as demangled names without their parameter lists.
functions() { "$1" -C --defined-only "$2" | awk '$2 == "T" || $2 == "t"' | cut -d' ' -f3- | sed 's/(.*//' | sort -u; }

hooks=$(nm -C --defined-only "$library" | awk '$2 == "T"' | cut -d' ' -f3- | sed 's/(.*//' | sort -u)
count=$(printf '%s\n' "$hooks" | grep -c . || true)
if [ "$count" -lt 5 ]; then
  echo "FAIL: only $count functions found in $library" >&2
  exit 1
fi
echo "hooks: $(printf '%s\n' "$hooks" | tr '\n' ' ')"

missing=$(comm -23 <(printf '%s\n' "$hooks") <(functions nm "$witness"))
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
  found=$(comm -12 <(printf '%s\n' "$hooks") <(functions "$tool" "$program"))
  if [ -n "$found" ]; then
    echo "FAIL: $program defines test hooks:" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    status=1
  else
    echo "ok: $program defines none of them"
  fi
done
exit $status
