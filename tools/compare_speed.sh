#!/usr/bin/env bash
# Measures, in one run, how fast vumintro-mod renders a module against the
# peer players xmp and openmpt123: each renders the same module for the
# same duration at 45454 Hz mono to a file (ours: mode 2, 8-bit; the peers:
# their default 16-bit output). Prints the throughput (seconds of audio per
# second of CPU, user + system, the median of REPEAT runs) and our ratio to
# each peer.
#
#   tools/compare_speed.sh [MODULE...]   (default: the built-in module and
#                                         the 8-channel stress module)
#   AUDIO_SECONDS=600 REPEAT=5 tools/compare_speed.sh ...
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-ptools
seconds=${AUDIO_SECONDS:-600}
repeat=${REPEAT:-5}
rate=45454
[ "$seconds" -gt 0 ] 2> /dev/null || { echo "AUDIO_SECONDS must be a whole number above 0" >&2; exit 2; }
[ $# -gt 0 ] || set -- "$root/assets/vum.mod" "$root/tests/player/modules/stress8.mod"

if [ ! -x "$build/host/vumintro-mod" ]; then
    cmake -S "$root" -B "$build" -DVUMINTRO_DOS=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
cmake --build "$build" -j "$(nproc)" --target vumintro-mod > /dev/null
ours=$build/host/vumintro-mod
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

render() {  # player module: renders `seconds` of audio into $out
    case $1 in
        vumintro-mod) "$ours" "$2" --mode 2 --seconds "$seconds" --raw "$out/ours.raw" > /dev/null ;;
        xmp) xmp -q --nocmd -f "$rate" -m -l -t "$seconds" -o "$out/xmp.raw" "$2" > /dev/null 2>&1 ;;
        openmpt123) openmpt123 --batch -q --samplerate "$rate" --channels 1 --no-float --repeat -1 \
                        --end-time "$seconds" --force -o "$out/openmpt.wav" "$2" > /dev/null 2>&1 ;;
    esac
}

# The median CPU seconds (user + system) of `repeat` renders.
cpu_seconds() {
    local times=() t
    for ((i = 0; i < repeat; i++)); do
        t=$( { TIMEFORMAT='%U %S'; time render "$1" "$2"; } 2>&1 | awk '{print $1 + $2}')
        times+=("$t")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

printf '%s s of audio at %s Hz mono, median of %s runs\n' "$seconds" "$rate" "$repeat"
for module in "$@"; do
    echo "$(basename "$module"):"
    declare -A throughput=()
    for player in vumintro-mod xmp openmpt123; do
        if [ "$player" != vumintro-mod ] && ! command -v "$player" > /dev/null; then
            echo "  $player: not installed"
            continue
        fi
        cpu=$(cpu_seconds "$player" "$module")
        throughput[$player]=$(awk -v s="$seconds" -v c="$cpu" 'BEGIN {print (c > 0 ? s / c : 0)}')
        printf '  %-12s %8.3f s CPU  %9.0f s of audio per CPU second\n' "$player" "$cpu" "${throughput[$player]}"
    done
    for peer in xmp openmpt123; do
        [ -n "${throughput[$peer]:-}" ] || continue
        awk -v o="${throughput[vumintro-mod]}" -v p="${throughput[$peer]}" -v n="$peer" \
            'BEGIN {printf "  ratio to %-10s %6.2f\n", n, (p > 0 ? o / p : 0)}'
    done
    unset throughput
done
