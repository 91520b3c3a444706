#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer and runs it for a bounded
# time (seconds as the first argument, default 60; the target as the second:
# markup, the default, or json). Not part of ctest.
#   tests/fuzz/build.sh [seconds] [target]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/fuzz"
seconds=${1:-60}
target=${2:-markup}
command -v clang++ >/dev/null || { echo "clang++ is missing: apt-get install -y clang" >&2; exit 1; }

# The model and everything below it, instrumented for the fuzzer. A test
# program of the model is built too: its link line names every library the
# fuzz target needs.
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -g" -DVANTREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_model >/dev/null

link="$build/tests/model/CMakeFiles/test_model.dir/link.txt"
libs=$(sed -e 's/^.* -o [^ ]* //' "$link" | tr ' ' '\n' | grep -v -e 'gtest' -e 'gmock' -e 'testsupport' -e '\.o$' | tr '\n' ' ')
cd "$build/tests/model"
# shellcheck disable=SC2086
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" -I"$root/platform/include" "$here/fuzz_$target.cpp" $libs -Wl,-rpath,"$build/bin" \
  -o "$build/fuzz_$target"

corpus="$build/corpus"
[ "$target" = markup ] || corpus="$build/corpus_$target"
mkdir -p "$corpus"
if [ "$target" = markup ]; then
  cp "$root"/tests/model/fixtures/*.html "$corpus/"
else
  printf '%s' '{"msg_id":"m","data":"{\"D\":\"\u4f60\"}\n","n":[-0,1e5,18446744073709551615]} // c' >"$corpus/envelope"
fi
"$build/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$corpus"
