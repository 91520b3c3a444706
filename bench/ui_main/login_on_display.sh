#!/usr/bin/env bash
# Runs the login benchmark on a private Xvfb with openbox, in a private
# network namespace, as a person's desktop shows it:
#
#   bench/ui_main/login_on_display.sh <bench_ui_main_login> [its arguments]
#
# "--frames <folder>" keeps the middle of the screen every 10 ms after the
# login click as pictures (see bench_login.cpp).
set -euo pipefail
bench="$(cd "$(dirname "${1:?the bench_ui_main_login program}")" && pwd)/$(basename "$1")"
shift
if [ -z "${LOGIN_ON_DISPLAY_INSIDE:-}" ]; then
  export LOGIN_ON_DISPLAY_INSIDE=1
  exec unshare -n "$0" "$bench" "$@"
fi
ip link set lo up
state="$(mktemp -d /tmp/vantrel-login-display-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$state"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$state/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$state/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
"$bench" "$@"
