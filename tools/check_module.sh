#!/usr/bin/env bash
# Checks the built-in module: the checked-in assets/vum.mod must be exactly
# what tools/make_module.py makes, and two independent MOD players must
# read it as one 7.68 s loop of 8 channels. Their renders (two loops from
# openmpt123, one from xmp), a spectrogram of each and the levels are left
# in OUTDIR to look at and listen to.
#
# Usage: tools/check_module.sh [OUTDIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module=$root/assets/vum.mod
out=${1:-$(mktemp -d)}
mkdir -p "$out"

python3 "$root/tools/make_module.py" "$out/vum.mod"
cmp "$module" "$out/vum.mod"
echo "assets/vum.mod is what make_module.py makes ($(stat -c %s "$module") bytes)"

info=$(openmpt123 --info "$module" 2>&1)
grep -q 'Duration...: 00:07.680' <<<"$info"
grep -q 'Channels...: 8' <<<"$info"
echo "openmpt123: 8 channels, 7.680 s a loop"

openmpt123 -q --batch --force --repeat 1 --samplerate 22050 --no-float \
  -o "$out/openmpt.wav" "$module" >/dev/null 2>&1
xmp -q -f 22050 -o "$out/xmp.wav" "$module" >/dev/null 2>&1
sox "$out/xmp.wav" -n stat 2>&1 | grep -q 'Length (seconds):      7.680000'
echo "xmp: one loop renders 7.680 s"
for wav in "$out/openmpt.wav" "$out/xmp.wav"; do
  echo "$(basename "$wav"):"
  sox "$wav" -n stat 2>&1 | grep -E 'Length|Maximum amplitude|Minimum amplitude|RMS     amplitude'
  sox "$wav" -n remix - spectrogram -x 1200 -y 400 -z 80 -o "${wav%.wav}.png"
done
