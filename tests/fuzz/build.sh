#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer and runs it for a bounded
# time (seconds as the first argument, default 60; the target as the second:
# markup, the default, json, or image). Not part of ctest.
#   tests/fuzz/build.sh [seconds] [target]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/fuzz"
seconds=${1:-60}
target=${2:-markup}
command -v clang++ >/dev/null || { echo "clang++ is missing: apt-get install -y clang" >&2; exit 1; }

# ---- image: the platform layer's image decoders --------------------------------
if [ "$target" = image ]; then
  cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -g" -DVANTREL_SANITIZE=ON >/dev/null
  cmake --build "$build" -j3 --target platform >/dev/null
  clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/platform/include" "$here/fuzz_image.cpp" -L"$build/bin" -lplatform -Wl,-rpath,"$build/bin" \
    -o "$build/fuzz_image"
  corpus="$build/corpus_image"
  mkdir -p "$corpus"
  # Seeds: one small picture of each format, written by python's standard library.
  /usr/bin/python3 - "$corpus" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 6, 0, 0, 0)) \
    + chunk(b'IDAT', zlib.compress(b'\0' + b'\xff\0\0\x80' * 2 + b'\0' + b'\0\xff\0\xff' * 2)) + chunk(b'IEND', b'')
pixels = b'\0\0\xff\0\xff\0\0\0'
bmp = b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54) \
    + struct.pack('<IiiHHIIiiII', 40, 2, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels
gif = bytes.fromhex('474946383961020002008001000000ffffff21f90405050000002c000000000200020000020284510021fe0000'
                    '2c00000000020002000002028451003b')
ico = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 2, 2, 0, 0, 1, 32, len(png), 22) + png
for name, data in (('png', png), ('bmp', bmp), ('gif', gif), ('ico', ico)):
    open(f'{out}/seed.{name}', 'wb').write(data)
PY
  exec "$build/fuzz_image" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$corpus"
fi

# The model and everything below it, instrumented for the fuzzer. A test
# program of the model is built too: its link line names every library the
# fuzz target needs.
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -g" -DVANTREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_model_markup >/dev/null

link="$build/tests/model/CMakeFiles/test_model_markup.dir/link.txt"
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
