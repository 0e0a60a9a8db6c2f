#!/usr/bin/env bash
# Measures, in one run, how fast vumintro-mod renders a module against the
# peer players xmp and openmpt123, like for like: each renders the same
# module for the same duration at 45454 Hz mono to a file with nearest-
# neighbour resampling and no smoothing of its own (ours: mode 2, 8-bit;
# xmp: 8-bit; openmpt123: 16-bit, the least it writes). The players take
# turns, one render each per round, so that a busy machine slows all of
# them alike. Prints the settings, the throughput (seconds of audio per
# second of CPU, user + system, the median of REPEAT rounds) and our ratio
# to each peer. The floor under it all is writing our rendering's bytes,
# already in memory, to a new file in 64 KB pieces (tools/write_floor.py,
# its turn right after ours): our cost is given as a multiple of that.
# Every render, like the floor, writes a new file: the last round's output
# is removed before the clock starts, so no player pays for freeing it.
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

xmp_options=(-i nearest -m -b 8 -f "$rate")
openmpt_options=(--filter 1 --ramping 0 --dither 0 --samplerate "$rate" --channels 1 --no-float)
players=(vumintro-mod floor)
for peer in xmp openmpt123; do
    if command -v "$peer" > /dev/null; then players+=("$peer"); else echo "$peer: not installed"; fi
done

render() {  # player module: renders `seconds` of audio into $out
    case $1 in
        vumintro-mod) "$ours" "$2" --mode 2 --seconds "$seconds" --raw "$out/ours.raw" > /dev/null ;;
        xmp) xmp -q --nocmd "${xmp_options[@]}" -l -t "$seconds" -o "$out/xmp.raw" "$2" > /dev/null 2>&1 ;;
        openmpt123) openmpt123 --batch -q "${openmpt_options[@]}" --repeat -1 \
                        --end-time "$seconds" --force -o "$out/openmpt.wav" "$2" > /dev/null 2>&1 ;;
    esac
}

cpu_seconds() {  # player module: CPU seconds (user + system) of one render
    if [ "$1" = floor ]; then python3 "$root/tools/write_floor.py" "$out/ours.raw" "$out/floor.raw"; return; fi
    rm -f "$out/ours.raw" "$out/xmp.raw" "$out/openmpt.wav"
    { TIMEFORMAT='%U %S'; time render "$1" "$2"; } 2>&1 | awk '{print $1 + $2}'
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

printf '%s s of audio at %s Hz mono, median of %s alternating rounds\n' "$seconds" "$rate" "$repeat"
printf '  vumintro-mod --mode 2\n  floor: its bytes written from memory in 64 KB pieces\n  xmp %s\n  openmpt123 %s\n' \
    "${xmp_options[*]}" "${openmpt_options[*]}"
for module in "$@"; do
    echo "$(basename "$module"):"
    # A module the player refuses has nothing to compare; the others go on.
    if ! refusal=$("$ours" "$module" --info 2>&1 > /dev/null); then
        echo "  not compared: ${refusal##*$'\n'}"
        continue
    fi
    declare -A times=() throughput=()
    for ((i = 0; i < repeat; i++)); do
        for player in "${players[@]}"; do times[$player]+="$(cpu_seconds "$player" "$module") "; done
    done
    for player in "${players[@]}"; do
        cpu=$(printf '%s\n' ${times[$player]} | median)
        throughput[$player]=$(awk -v s="$seconds" -v c="$cpu" 'BEGIN {print (c > 0 ? s / c : 0)}')
        printf '  %-12s %8.3f s CPU  %9.0f s of audio per CPU second\n' "$player" "$cpu" "${throughput[$player]}"
    done
    awk -v o="${throughput[vumintro-mod]}" -v f="${throughput[floor]}" \
        'BEGIN {printf "  cost to the floor %6.2f\n", (o > 0 ? f / o : 0)}'
    for peer in "${players[@]:2}"; do
        awk -v o="${throughput[vumintro-mod]}" -v p="${throughput[$peer]}" -v n="$peer" \
            'BEGIN {printf "  ratio to %-10s %6.2f\n", n, (p > 0 ? o / p : 0)}'
    done
    unset times throughput
done
