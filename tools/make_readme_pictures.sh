#!/bin/sh
# Makes the README's pictures in docs/ from a build: a frame of the show and
# a four-second loop of it (the recorder, no card: the picture does not
# depend on one), the kit's preview sheet of the built-in intro, and the web
# page's canvas and the intro studio with an example in headless Chromium.
#
# Usage: tools/make_readme_pictures.sh [BUILD_DIR]   (default: build)
# Needs ffmpeg; the page's picture also needs chromium and BUILD_DIR/web.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
docs=$root/docs
work=$(mktemp -d)
server=
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The crawl's text is on screen from about frame 700; at 1400 a heading,
# the text under it and the title are all in view.
still=1400
loop_start=1300
loop_frames=280  # four seconds at 70 frames a second, kept at every second one

mkdir -p "$docs"
"$build/host/vumintro-record" --card none --frames $((loop_start + loop_frames)) \
    --png-dir "$work/frames" >/dev/null

# The frame enlarged twice by repeating pixels, so that it stays sharp.
ffmpeg -loglevel error -y -i "$work/frames/frame-$(printf %05d $still).png" \
    -vf scale=iw*2:ih*2:flags=neighbor "$docs/show.png"

# The loop keeps the show's own 256 colours: no dithering.
ffmpeg -loglevel error -y -framerate 70 -start_number $loop_start -i "$work/frames/frame-%05d.png" \
    -frames:v $((loop_frames / 2)) \
    -vf "fps=35,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none" \
    -loop 0 "$docs/show.gif"

"$build/host/vumintro-kit" --out "$work/kit" --preview >/dev/null
cp "$work/kit/preview.png" "$docs/kit-preview.png"

if [ -f "$build/web/index.html" ] && command -v chromium >/dev/null; then
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 -m http.server --bind 127.0.0.1 --directory "$build/web" "$port" >/dev/null 2>&1 &
    server=$!
    python3 - "$port" <<'EOF'
import socket, sys, time
deadline = time.time() + 30
while socket.socket().connect_ex(("127.0.0.1", int(sys.argv[1]))) != 0:
    if time.time() > deadline:
        sys.exit("the page's server did not start")
    time.sleep(0.1)
EOF
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=800,600 \
        --virtual-time-budget=60000 --screenshot="$docs/page.png" \
        "http://127.0.0.1:$port/index.html?frames=$still" >/dev/null 2>&1
    # The studio with the example of docs/kit.md, its preview from line 4.
    studio=$(python3 -c 'import urllib.parse; print(urllib.parse.urlencode({
        "text": "# NIGHT OWL BBS\n## open since 1994\n\nCall the \u201cNight Owl\u201d \u2014 the board for coders, "
                "trackers and pixel artists.\n---\nCaf\u00e9 Z\u00fcrich node, 2:5020/1994.",
        "title": "NIGHTOWLS", "banner": "CALL 555-0199 - 22:00 TO 07:00",
        "signoff": "Night Owl BBS - 2:5020/1994\nSysop: Ana Ortiz", "colours": "sunset", "line": "4"}))')
    if [ -f "$build/web/studio.html" ]; then
        chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1400,900 \
            --virtual-time-budget=20000 --screenshot="$docs/studio.png" \
            "http://127.0.0.1:$port/studio.html#$studio" >/dev/null 2>&1
    fi
else
    echo "make_readme_pictures: no page built or no chromium: docs/page.png left as it was" >&2
fi
ls -l "$docs"/*.png "$docs"/*.gif
