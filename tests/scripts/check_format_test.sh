#!/usr/bin/env bash
# scripts/check-format against files of known formatting: it names exactly the files that
# differ and fails, passes once they match, and --fix formats only what it is given.
#   check_format_test.sh SCRATCH-DIR   (emptied, used, then removed)
set -euo pipefail
top=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
scratch=${1:?usage: check_format_test.sh SCRATCH-DIR}
rm -rf "$scratch"
mkdir -p "$scratch/with space"
trap 'rm -rf "$scratch"' EXIT
# clang-format takes the configuration nearest to each file.
cp "$top/.clang-format" "$scratch/"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

messy='namespace orvane {
int  answer( ) {return 42;}
}'
printf '%s\n' "$messy" >"$scratch/tidy.cpp"
printf '%s\n' "$messy" >"$scratch/with space/messy.hpp"
printf '%s\n' "$messy" >"$scratch/untouched.cpp"
# The fixed file is whatever clang-format makes of it; it must then differ from the messy one.
"$top/scripts/check-format" --fix "$scratch/tidy.cpp"
cmp -s "$scratch/tidy.cpp" "$scratch/untouched.cpp" && fail "--fix left $scratch/tidy.cpp as it was"
cmp -s "$scratch/untouched.cpp" <(printf '%s\n' "$messy") || fail "--fix changed a file it was not given"

status=0
listed=$("$top/scripts/check-format" "$scratch/tidy.cpp" "$scratch/with space/messy.hpp" 2>/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "a differing file should exit 1, exited $status"
[ "$listed" = "$scratch/with space/messy.hpp" ] || fail "expected only the messy file listed, got: '$listed'"

status=0
listed=$("$top/scripts/check-format" "$scratch/tidy.cpp" 2>/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "a formatted file should exit 0, exited $status"
[ "$listed" = "check-format: all 1 files match .clang-format" ] || fail "unexpected output for a formatted file: '$listed'"

[ "$failures" -eq 0 ] && echo "check-format: all cases passed"
exit $((failures > 0))
