"""An intro made by vumintro-kit under DOSBox.

Usage: test_kit_dosbox.py vumintro-kit vumintro-pack VUMBENCH.IMG VUMCHECK.COM vumintro-record INPUTS TUNE

Makes the intro (a text, a nine-letter title without a repeated letter, a
banner, a closing text and TUNE), then
- runs its VUMINTRO.COM as a user would, Esc held after a few seconds
  (tools/dosbox/test_vumintro.py): the closing text printed and on the
  text screen, the title and banner in the last picture, sound played;
- puts the same assets behind the benchmark build's image with
  vumintro-pack, no compiler involved, and compares its run with the
  recorder's given the folder's assets (tools/dosbox/test_compare.py):
  the last picture equals the recorder's frame of that number, the tune
  is the recorder's, and the closing text is on the text screen.
"""
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox")
sys.path.insert(0, TOOLS)
import dosbox  # noqa: E402

ASSETS_IN_BLOCK_ORDER = ["font8x8.bin", "crawl.txt", "title.bin", "banner.bin", "signoff.txt", "tune.mod"]


def main():
    kit, pack, bench_image, checker, recorder, inputs, tune = sys.argv[1:8]
    if not dosbox.available(need_x=True):
        print("dosbox, Xvfb or xdotool not found: skipped")
        return dosbox.SKIP
    work = tempfile.mkdtemp(prefix="vumkitdos")
    intro = os.path.join(work, "intro")
    assets = os.path.join(intro, "assets")
    subprocess.run([kit, "--out", intro, "--text", os.path.join(inputs, "ad.txt"), "--title", "JUMPINGOX",
                    "--banner", "REEF BEEF - CALL 555-0199", "--signoff", os.path.join(inputs, "bye.txt"),
                    "--tune", tune], check=True, stdout=subprocess.DEVNULL)
    bench = os.path.join(work, "KITBENCH.COM")
    subprocess.run([pack, bench_image, bench] + [os.path.join(assets, n) for n in ASSETS_IN_BLOCK_ORDER],
                   check=True, stdout=subprocess.DEVNULL)
    signoff = os.path.join(assets, "signoff.txt")
    python = sys.executable
    shown = subprocess.run([python, os.path.join(TOOLS, "test_vumintro.py"), os.path.join(intro, "VUMINTRO.COM"),
                            checker, signoff, "sb16", "7"]).returncode
    compared = subprocess.run([python, os.path.join(TOOLS, "test_compare.py"), bench, checker, recorder, "sb16",
                               "7", "--assets", assets, "--signoff", signoff]).returncode
    if shown == 0 and compared == 0:
        shutil.rmtree(work, ignore_errors=True)
        return 0
    print("intro kept in", intro)
    return 1


if __name__ == "__main__":
    sys.exit(main())
