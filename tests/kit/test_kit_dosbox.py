"""An intro made by vumintro-kit under DOSBox.

Usage: test_kit_dosbox.py vumintro-kit VUMCHECK.COM vumintro-record INPUTS TUNE
                          [--exe VUMBENCH.IMG vumintro-pack]

Makes the intro (a text, a logo for the title, a banner, a closing text,
TUNE and the amber colours), then
- runs its program (VUMINTRO.COM, or VUMINTRO.EXE for a tune too large
  for the .COM) as a user would, Esc held once the crawl has brought in
  the text (tools/dosbox/test_vumintro.py): the closing text printed and
  on the text screen, no file left, the title and banner in the last
  picture, sound played; that last picture is, pixel for pixel, one of
  the recorder's frames with --assets, and the text crawls in it;
- the DAC, read back through its ports as the show ended, holds the
  palette the kit wrote.
With --exe the kit must have written VUMINTRO.EXE, and the benchmark
build with the intro's assets (an .EXE too, made by vumintro-pack) is
compared with the recorder as the built-in intro is (test_compare.py):
the same last picture and the recorder's tune. Without it the tune's
timing is left to the comparison runs of the built-in intro (tests/dos):
it is the same player.
"""
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox")
sys.path.insert(0, TOOLS)
import dosbox  # noqa: E402
import picture  # noqa: E402
import png_indices  # noqa: E402
import test_compare  # noqa: E402

# The text comes in after 19 blank lines of 40 frames each; at DOSBox's
# 24000 cycles the show runs at about 63 frames a second, so after 24
# seconds the text fills the lower half even on a slowed host.
SHOW_SECONDS = 24
# The .EXE's intro in the test has the same short text: Esc comes while
# its lines are still on screen, for a start that writes a larger tune.
EXE_SHOW_SECONDS = 19
TEXT_IN_FRAME = 19 * 40 + 100
# The frame loop cannot outrun the retrace (70.086 Hz); Esc may take a few
# more seconds to be seen.
MOST_FRAMES = int(70.086 * (SHOW_SECONDS + 20))
TOP_ROWS = 8  # enough of the title's wave and the stars to tell frames apart


def matching_frame(frame, assets, work, recorder):
    """The recorder's frame number whose picture is `frame`, or None with
    the nearest frame and how many pixels differ."""
    out = os.path.join(work, "frames")
    os.makedirs(out)
    subprocess.run([recorder, "--frames", str(MOST_FRAMES), "--png-dir", out, "--every", "1", "--card", "sb16", "--port", "220", "--irq", "7",
                    "--assets", assets], check=True, stdout=subprocess.DEVNULL, cwd=out)
    nearest = (64001, None)
    for number in range(1, MOST_FRAMES + 1):
        path = os.path.join(out, "frame-%05d.png" % number)
        _, _, top = png_indices.read_indices(path, rows=TOP_ROWS)
        if top != frame[:len(top)]:
            continue
        _, _, whole = png_indices.read_indices(path)
        differing = sum(1 for a, b in zip(whole, frame) if a != b)
        if differing == 0:
            return number, 0
        nearest = min(nearest, (differing, number))
    return nearest[1], nearest[0]


ASSET_FILES = ["font8x8.bin", "crawl.txt", "title.bin", "banner.bin", "signoff.txt", "tune.mod", "palette.bin"]


def compare_benchmark(bench_image, pack, assets, checker, recorder, work):
    """The benchmark build with the intro's assets against the recorder."""
    bench = os.path.join(work, "bench", "VUMINTRO.COM")
    os.makedirs(os.path.dirname(bench))
    files = [os.path.join(assets, n) for n in ASSET_FILES if os.path.exists(os.path.join(assets, n))]
    subprocess.run([pack, bench_image, bench] + files, check=True,
                   stdout=subprocess.DEVNULL)
    exe = bench[:-4] + ".EXE"
    if not os.path.exists(exe):
        print("FAIL the benchmark build with the intro's assets is an .EXE")
        return 1
    return test_compare.compare(exe, checker, recorder, "sb16", "7", assets=assets)


def main():
    args = sys.argv[1:]
    exe_args = None
    if "--exe" in args:
        i = args.index("--exe")
        exe_args = args[i + 1:i + 3]
        del args[i:i + 3]
    kit, checker, recorder, inputs, tune = args[:5]
    if not dosbox.available(need_x=True) or (exe_args and not shutil.which("sox")):
        print("dosbox, Xvfb, xdotool or sox not found: skipped")
        return dosbox.SKIP
    if not os.path.exists(tune):
        print("%s not there (no real modules here): %s" % (tune, "FAIL" if os.environ.get("CI") == "true" else "skipped"))
        return 1 if os.environ.get("CI") == "true" else dosbox.SKIP
    work = tempfile.mkdtemp(prefix="vumkitdos")
    intro = os.path.join(work, "intro")
    assets = os.path.join(intro, "assets")
    logo = os.path.join(work, "logo.png")
    png_indices.write_grey_png(logo, 216, 16, lambda x, y: (x // 4) % 16 == y or (x % 24 < 3 and 4 <= y < 12))
    subprocess.run([kit, "--out", intro, "--text", os.path.join(inputs, "ad.txt"), "--logo", logo,
                    "--banner", "REEF BEEF - CALL 555-0199", "--signoff", os.path.join(inputs, "bye.txt"),
                    "--tune", tune, "--colours", "amber"], check=True, stdout=subprocess.DEVNULL)
    signoff = os.path.join(assets, "signoff.txt")
    last_picture = os.path.join(work, "FRAME.BIN")
    last_dac = os.path.join(work, "DAC.BIN")
    program = "VUMINTRO.EXE" if exe_args else "VUMINTRO.COM"
    if not os.path.exists(os.path.join(intro, program)):
        print("FAIL the kit wrote %s (it wrote %s)" % (program, " ".join(sorted(os.listdir(intro)))))
        return 1
    python = sys.executable
    shown = subprocess.run([python, os.path.join(TOOLS, "test_vumintro.py"), os.path.join(intro, program),
                            checker, signoff, "sb16", "7", "--seconds",
                            str(EXE_SHOW_SECONDS if exe_args else SHOW_SECONDS),
                            "--keep-frame", last_picture, "--keep-dac", last_dac]).returncode
    with open(os.path.join(assets, "palette.bin"), "rb") as f:
        palette = f.read()
    dac = open(last_dac, "rb").read() if os.path.exists(last_dac) else b""
    dac_loaded = dac == palette
    print(("ok   " if dac_loaded else "FAIL ") + "the DAC holds the kit's palette (%d of 768 components differ)" %
          sum(1 for a, b in zip(dac.ljust(768, b"\xff"), palette) if a != b))
    matched = False
    if os.path.exists(last_picture):
        with open(last_picture, "rb") as f:
            frame = f.read()
        number, differing = matching_frame(frame, assets, work, recorder)
        matched = differing == 0
        nearest = ("frame %d (%d pixels differ)" % (number, differing) if number else
                   "none of its %d frames has the picture's top rows" % MOST_FRAMES)
        print(("ok   " if matched else "FAIL ") + "the kit's %s's last picture is one of the recorder's: " % program
              + nearest)
        text_rows = picture.rows_with(frame, picture.CRAWL_COLOURS)
        crawling = matched and number >= TEXT_IN_FRAME and len(text_rows) > 20
        print(("ok   " if crawling else "FAIL ") + "and the kit's text crawls in it (%d rows)" % len(text_rows))
        matched = matched and crawling
    compared = 0
    if exe_args and shown == 0 and matched and dac_loaded:
        compared = compare_benchmark(exe_args[0], exe_args[1], assets, checker, recorder, work)
    if shown == 0 and matched and dac_loaded and compared == 0:
        shutil.rmtree(work, ignore_errors=True)
        return 0
    print("intro kept in", intro)
    return 1


if __name__ == "__main__":
    sys.exit(main())
