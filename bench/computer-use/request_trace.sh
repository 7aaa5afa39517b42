#!/bin/sh
# The traces of bench/README.md's "Request trace": run on a private headless desktop,
#   build/tests/support/orvane-headless-desktop -- bench/computer-use/request_trace.sh build OUT
# it starts mousepad and Chromium (on the end-to-end test page), waits for both windows, and runs
# one provider session with --trace: an observation of mousepad, two foreground clicks in its
# text, and two observations of Chromium (the first one reads the page's tree, the second one
# reuses what did not change). Everything it started ends with it.
set -eu
build=$(cd "$1" && pwd)
out=$2
page=$(cd "$(dirname "$0")/../.." && pwd)/tests/computer-use/e2e/chromium_test_page.html
dir=$(mktemp -d)
trap 'kill $editor $browser 2>/dev/null || true; wait; rm -rf "$dir"' EXIT
printf 'the quick brown fox\n' > "$dir/notes.txt"
mousepad --disable-server "$dir/notes.txt" 2>/dev/null &
editor=$!
chromium --force-renderer-accessibility --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$dir/chromium" "file://$page" 2>/dev/null &
browser=$!
# Both windows mapped (at most 30 s), then 2 s for the page to paint.
for _ in $(seq 300); do
  [ "$(xprop -root _NET_CLIENT_LIST | grep -o 0x | wc -l)" -ge 2 ] && break
  sleep 0.1
done
sleep 2
printf '%s\n' 'get-app-state --app mousepad --no-screenshot' \
  'click --app mousepad --x 120 --y 100 --delivery foreground' \
  'click --app mousepad --x 160 --y 110 --delivery foreground' \
  'get-app-state --app chromium' 'get-app-state --app chromium' |
  "$build/computer-use/computer-use" --provider "$build/computer-use/orvane-computer-use-macos" --trace shell > "$out" 2>&1
