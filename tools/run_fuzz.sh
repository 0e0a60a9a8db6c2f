#!/usr/bin/env bash
# Fuzzes the module player for a bounded time over the seed corpus.
#
#   tools/run_fuzz.sh [SECONDS]      (default 60; JOBS=N sets the workers)
#
# Configures build-fuzz with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), builds fuzz_player, writes the seeds with
# fuzz/make_seeds.py and runs the fuzzer over them, the inputs it found
# before and fuzz/regressions/. Each input that crashes is copied into
# fuzz/regressions/ (commit it: the regression test plays every file
# there). Exits non-zero when the fuzzer found a crash.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
work=$build/fuzz-run
jobs=${JOBS:-$(nproc)}

mkdir -p "$build"
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$build/fuzz-probe" 2> /dev/null; then
    version=$(clang++ -dumpversion 2> /dev/null | cut -d. -f1)
    echo "fuzz_player: clang++ cannot link libFuzzer with the sanitizers;" \
         "install clang and its runtimes (Debian: clang libclang-rt-${version:-N}-dev)" >&2
    exit 1
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVUMINTRO_FUZZ=ON -DVUMINTRO_DOS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/fuzz-configure.log" 2>&1 ||
    { cat "$build/fuzz-configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target fuzz_player > "$build/fuzz-build.log" 2>&1 ||
    { tail -50 "$build/fuzz-build.log"; exit 1; }

rm -rf "$work/seeds" "$work/artifacts"
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$root/fuzz/regressions"
python3 "$root/fuzz/make_seeds.py" "$work/seeds"

echo "fuzz_player: $seconds s on $jobs workers over $(ls "$work/seeds" | wc -l) seeds," \
     "$(ls "$work/corpus" | wc -l) earlier finds and $(ls "$root/fuzz/regressions" | grep -vc '\.md$') regressions"
status=0
(cd "$work" && "$build/fuzz/fuzz_player" -fork="$jobs" -max_total_time="$seconds" -max_len=20000 \
    -timeout=20 -dict="$root/fuzz/mod.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" "$work/seeds" "$root/fuzz/regressions") > "$work/fuzz.log" 2>&1 || status=$?

grep -E '^#[0-9]+.*(DONE|INITED)|stat::number_of_executed_units|stat::peak_rss|cov:' "$work/fuzz.log" | tail -3 || true
found=0
for artifact in "$work"/artifacts/*; do
    [ -e "$artifact" ] || continue
    name=$(basename "$artifact")
    cp "$artifact" "$root/fuzz/regressions/$name"
    echo "CRASH: fuzz/regressions/$name ($(stat -c %s "$artifact") bytes)"
    found=$((found + 1))
done
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    grep -E -m 20 'ERROR|SUMMARY|software PC:|runtime error' "$work/fuzz.log" || true
    echo "fuzz_player: FAILED ($found crash inputs, fuzzer exit $status; log: $work/fuzz.log)"
    exit 1
fi
echo "fuzz_player: no crash in $seconds s"
