#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   tests/fuzz/build.sh [seconds] [target ...]
# seconds: per target (default 60); targets: names without "fuzz_" (default
# every one that tests/fuzz/CMakeLists.txt lists). Seeds come from
# tests/fuzz/corpus/<target>/; what a run finds stays in
# build/fuzz/corpus/<target>/. A finding stops with its input in build/fuzz/.
# Not part of scripts/test, whose ctest runs every target over its seeds
# (fuzz.<target>) without libFuzzer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="${VANTREL_FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds=${1:-60}
shift || true
command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/setup" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_FUZZ=ON -DVANTREL_SANITIZE=ON -DVANTREL_TESTS=OFF >/dev/null

# "<target>|<seed folder>|..." a line each, written by the configure.
declare -A seeds_of
all=()
while IFS='|' read -r name folders; do
  [ -n "$name" ] || continue
  all+=("$name")
  seeds_of[$name]="$folders"
done <"$build/fuzz-targets.txt"
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
for target in "${targets[@]}"; do
  [ -n "${seeds_of[$target]+set}" ] || { echo "no fuzz target $target (known: ${all[*]})" >&2; exit 1; }
done
cmake --build "$build" -j"${VANTREL_FUZZ_JOBS:-3}" --target "${targets[@]/#/fuzz_}" >/dev/null

# The targets that serve on loopback ports get a network of their own where
# that is possible (root, as in CI).
isolate=()
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  isolate=(unshare -n bash -c 'ip link set lo up && exec "$@"' run)
fi

# The file readers rewrite their input file at every run: memory is faster.
# Each run gets a temporary folder of its own, removed when it ends however
# it ends (libFuzzer exits without running the targets' destructors).
fuzz_tmp="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp=/dev/shm
run_tmp=
trap '[ -z "$run_tmp" ] || rm -rf -- "$run_tmp"' EXIT

for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  IFS='|' read -r -a seeds <<<"${seeds_of[$target]}"
  echo "fuzz_$target: ${seconds}s"
  run_tmp=$(mktemp -d "$fuzz_tmp/vantrel-fuzz.XXXXXX")
  (cd "$build" && TMPDIR="$run_tmp" "${isolate[@]}" "$build/bin/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work" "${seeds[@]}" >"$build/fuzz_$target.log" 2>&1) || {
    tail -n 60 "$build/fuzz_$target.log" >&2
    echo "fuzz_$target found a fault (input and log in $build)" >&2
    exit 1
  }
  rm -rf -- "$run_tmp"
  run_tmp=
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/fuzz_$target.log" | tr '\n' ' '
  echo
done
