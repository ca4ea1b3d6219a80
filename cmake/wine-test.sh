#!/bin/sh
# Runs one Windows test executable under Wine for CTest. The output goes through
# a file: Wine's helper processes inherit the test's descriptors and outlive it,
# so a pipe handed to wine directly would keep CTest waiting for its end.
out=$(mktemp) || exit 1
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit "$rc"
