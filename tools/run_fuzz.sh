#!/usr/bin/env bash
# Fuzzes the parsers of outside input for a bounded time over their seeds.
#
#   tools/run_fuzz.sh [SECONDS] [TARGET...]   (default 60 and fuzz_player;
#                                             JOBS=N sets the workers)
#
# Targets: fuzz_player (a module file, loaded and played in each output
# mode) and fuzz_inputs (the kit's text, title, banner and closing text,
# and the asset block of --assets and a page). Configures build-fuzz with
# clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer), builds
# the targets, writes their seeds and runs each for SECONDS over the seeds,
# the inputs it found before and its regressions (fuzz/regressions/ for
# the player, fuzz/input-regressions/ for the rest). Each input that
# crashes is copied there (commit it: the regression tests play every
# file). Prints each run's executions, time and workers; exits non-zero
# when a fuzzer found a crash.
set -euo pipefail

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_player)
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
jobs=${JOBS:-$(nproc)}

mkdir -p "$build"
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
if ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$build/fuzz-probe" 2> /dev/null; then
    version=$(clang++ -dumpversion 2> /dev/null | cut -d. -f1)
    echo "fuzz: clang++ cannot link libFuzzer with the sanitizers;" \
         "install clang and its runtimes (Debian: clang libclang-rt-${version:-N}-dev)" >&2
    exit 1
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVUMINTRO_FUZZ=ON -DVUMINTRO_DOS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/fuzz-configure.log" 2>&1 ||
    { cat "$build/fuzz-configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}" > "$build/fuzz-build.log" 2>&1 ||
    { tail -50 "$build/fuzz-build.log"; exit 1; }

failed=0
for target in "${targets[@]}"; do
    case $target in
        fuzz_player) seeder=make_seeds.py; regressions=$root/fuzz/regressions; options=(-max_len=20000 -dict="$root/fuzz/mod.dict") ;;
        fuzz_inputs) seeder=make_input_seeds.py; regressions=$root/fuzz/input-regressions; options=(-max_len=70000) ;;
        *) echo "fuzz: no target $target" >&2; exit 2 ;;
    esac
    work=$build/fuzz-run/$target
    [ "$target" = fuzz_player ] && work=$build/fuzz-run
    rm -rf "$work/seeds" "$work/artifacts"
    mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts" "$regressions"
    python3 "$root/fuzz/$seeder" "$work/seeds"

    echo "$target: $seconds s on $jobs workers over $(ls "$work/seeds" | wc -l) seeds," \
         "$(ls "$work/corpus" | wc -l) earlier finds and $(find "$regressions" -maxdepth 1 -type f ! -name '*.md' | wc -l) regressions"
    status=0
    (cd "$work" && "$build/fuzz/$target" -fork="$jobs" -max_total_time="$seconds" -timeout=20 "${options[@]}" \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        "$work/corpus" "$work/seeds" "$regressions") > "$work/fuzz.log" 2>&1 || status=$?

    last=$(grep -E '^#[0-9]+:' "$work/fuzz.log" | tail -1 || true)
    executions=$(echo "$last" | sed -E 's/^#([0-9]+):.*/\1/')
    took=$(echo "$last" | sed -E 's/.* time: ([0-9]+)s.*/\1/')
    echo "$target: ${executions:-0} executions in ${took:-?} s on $jobs workers"
    found=0
    for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] || continue
        name=$(basename "$artifact")
        cp "$artifact" "$regressions/$name"
        echo "CRASH: ${regressions#$root/}/$name ($(stat -c %s "$artifact") bytes)"
        found=$((found + 1))
    done
    if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
        grep -E -m 20 'ERROR|SUMMARY|software PC:|runtime error|fuzz_inputs:|module run:' "$work/fuzz.log" || true
        echo "$target: FAILED ($found crash inputs, fuzzer exit $status; log: $work/fuzz.log)"
        failed=1
    else
        echo "$target: no crash in $seconds s"
    fi
done
exit $failed
