"""vumintro-kit end to end on the host.

Usage: test_kit_intro.py vumintro-kit vumintro-record VUMINTRO.COM VUMINTRO.IMG INPUTS TUNE LARGE_TUNE

- With no inputs the kit writes the build's own VUMINTRO.COM and floppy
  VUMINTRO.IMG, byte for byte, and the built-in assets.
- An intro of one's own (INPUTS/ad.txt, INPUTS/bye.txt, a nine-letter
  title without a repeated letter, a banner, TUNE, the amber colours)
  runs in the recorder with --assets: its closing text is printed, its
  title stands where the title stands and is not the built-in one, its
  frames carry the kit's palette, its tune is heard.
- The same folder made again without colours and without --preview
  loses its palette.bin and its previews.
- A logo (a 216x16 picture, one pixel for each of the tiles' pixels):
  title.bin holds its light pixels as the nine tiles, logo-tiles.png shows
  them, and the recorder draws them as it draws the title's glyphs: in
  the first frame every title pixel lies on a tile's set bit at the
  letter's place and height.
- With --preview (when ffmpeg is there): the contact sheet and the
  twenty-second video.
- --zip writes the same intro as one ZIP: exactly the folder's files,
  byte for byte (the studio page's ZIP, made by the same script).
- A refused input ends the kit with one line and status 1, and writes no
  VUMINTRO.COM; an input file that cannot be read is named.
- With LARGE_TUNE, too large for the .COM's segment, the kit writes
  VUMINTRO.EXE instead (and removes the folder's VUMINTRO.COM): an MZ
  header saying CS = SS = the PSP and IP = 100h, a load image whose first
  64 KB are the build's program image and its asset block (which says
  how long the module after it is) with zeros to the segment's end, and
  the tune behind; the recorder plays the tune with --assets. Made again
  with the small tune, the folder holds the .COM and no .EXE.
- A run that fails (a full disk) or is stopped by a signal (during the
  preview, the recorder running) says so in one line and leaves nothing:
  no folder, no staged files, no recorder, nothing under TMPDIR.
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox"))
import png_indices  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import checklist  # noqa: E402

TITLE = "JUMPINGOX"
BANNER = "REEF BEEF - CALL 555-0199 - 24 HOURS"
SIGNOFF = (b"Night Owl BBS - 2:5020/1994\r\nSysop: Ana Ortiz, +1 555 0199\r\n"
           b"Open 22:00 to 07:00, every night")
TITLE_COLOUR = 69
FRAMES = 1000  # the headings have come in after the 19 blank lines (760 frames)
CRAWL_COLOURS = set(range(64, 72))

check = checklist.Checklist()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def record(recorder, assets, work, name):
    """Runs the show for FRAMES frames; (console bytes, last frame, its PNG
    palette, WAV samples)."""
    out = os.path.join(work, name)
    os.makedirs(out)
    wav = os.path.join(out, "show.wav")
    args = [recorder, "--frames", str(FRAMES), "--png-dir", out, "--every", str(FRAMES), "--wav", wav]
    console = subprocess.run(args + (["--assets", assets] if assets else []), cwd=out, check=True,
                             stdout=subprocess.PIPE).stdout
    _, _, frame, palette = png_indices.read_indices_and_palette(os.path.join(out, "frame-%05d.png" % FRAMES))
    with wave.open(wav, "rb") as w:
        samples = w.readframes(w.getnframes())
    return console, frame, palette, samples


# The letters' top rows in the first frame (the wave's phase 1).
FIRST_FRAME_ROWS = (5, 12, 15, 9, 3, 1, 7, 13, 13)


def logo_light(x, y):
    """The fixture logo's light pixels on a dark ground: a zigzag, and a bar
    at the left of each tile."""
    return (x // 4) % 16 == y or (x % 24 < 3 and 4 <= y < 12)


def check_logo(kit, recorder, work):
    logo = os.path.join(work, "logo.png")
    png_indices.write_grey_png(logo, 216, 16, logo_light)
    out = os.path.join(work, "logo")
    subprocess.run([kit, "--out", out, "--logo", logo], check=True, stdout=subprocess.DEVNULL)
    tiles = read(os.path.join(out, "assets", "title.bin"))
    def tile_bit(j, r, c):
        return tiles[j * 48 + r * 3 + c // 8] >> (7 - c % 8) & 1
    check(all(tile_bit(x // 24, y, x % 24) == logo_light(x, y) for x in range(216) for y in range(16)),
          "title.bin holds the logo's light pixels, 24 columns a tile")
    width, height, _ = png_indices.read_indices(os.path.join(out, "logo-tiles.png"))
    check((width, height) == (1600, 96), "logo-tiles.png shows the title's rows at 4:3 (%dx%d)" % (width, height))
    frames = os.path.join(work, "logo-frames")
    os.makedirs(frames)
    subprocess.run([recorder, "--assets", os.path.join(out, "assets"), "--frames", "1", "--png-dir", frames],
                   check=True, stdout=subprocess.DEVNULL, cwd=frames)
    _, _, frame = png_indices.read_indices(os.path.join(frames, "frame-00001.png"))
    shown = off_tile = 0
    for y in range(31):
        for x in range(320):
            if frame[y * 320 + x] != TITLE_COLOUR:
                continue
            j, c = divmod(x - 22, 32)
            r = y - FIRST_FRAME_ROWS[j] if 0 <= j < 9 else -1
            on_bit = 0 <= j < 9 and c < 24 and 0 <= r < 16 and tile_bit(j, r, c)
            shown += on_bit
            off_tile += not on_bit
    lit = sum(bin(b).count("1") for b in tiles)
    check(off_tile == 0 and shown > lit // 3,
          "the first frame draws the tiles as glyphs: %d of %d bits shown, %d title pixels elsewhere" % (
              shown, lit, off_tile))


def title_pixels(frame):
    return [i for i in range(31 * 320) if frame[i] == TITLE_COLOUR]


def check_preview(own):
    """A 4x3 sheet of frames at the 4:3 shape, each with the title and the
    crawl's text on screen, and twenty seconds of picture and sound in a
    few megabytes."""
    width, height, colour_type, sheet, _ = png_indices.decode(read(os.path.join(own, "preview.png")))
    check((width, height, colour_type) == (4 * 320, 3 * 240, 2),
          "preview.png is a 4x3 sheet of RGB frames at 4:3 (%dx%d, colour type %d)" % (width, height, colour_type))
    palette = read(os.path.join(own, "assets", "palette.bin"))
    def colour(entry):
        return bytes((c << 2) | (c >> 4) for c in palette[entry * 3:entry * 3 + 3])
    def count(x0, y0, rows, entries):
        wanted = {colour(e) for e in entries}
        return sum(1 for y in rows for x in range(320)
                   if sheet[((y0 + y) * width + x0 + x) * 3:((y0 + y) * width + x0 + x) * 3 + 3] in wanted)
    shots = [(x0, y0) for y0 in range(0, height, 240) for x0 in range(0, width, 320)]
    title = [count(x0, y0, range(36), [TITLE_COLOUR]) for x0, y0 in shots]
    text = [count(x0, y0, range(120, 240), [65, 67, 69]) for x0, y0 in shots]
    check(min(title) > 50 and min(text) > 200,
          "each frame of the sheet shows the title and the text (least %d and %d pixels)" % (min(title), min(text)))
    video = os.path.join(own, "preview.mp4")
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type:format=duration",
                            "-of", "default=noprint_wrappers=1", video], stdout=subprocess.PIPE).stdout.decode().split()
    duration = float(next((w.split("=")[1] for w in probe if w.startswith("duration=")), "0"))
    check("codec_type=video" in probe and "codec_type=audio" in probe and 19.5 < duration < 20.5,
          "preview.mp4 has picture and sound for 20 seconds (%s)" % " ".join(probe))
    size = os.path.getsize(video)
    check(size < 6 << 20, "in a few megabytes (%.1f MB)" % (size / 1e6))


def folder_files(top):
    """{path with '/': bytes} of every file under `top`."""
    files = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, top).replace(os.sep, "/")] = read(path)
    return files


def check_zip(kit, own, args, work):
    """The ZIP of the same inputs holds the folder's files and nothing else."""
    zip_path = os.path.join(work, "own.zip")
    made = subprocess.run([kit, "--zip", zip_path] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(made.returncode == 0, "the kit writes the intro as a ZIP (%s)" % made.stderr.decode().strip())
    if made.returncode != 0:
        return
    with zipfile.ZipFile(zip_path) as z:
        check(z.testzip() is None, "the ZIP's files are whole (CRC)")
        zipped = {info.filename: z.read(info) for info in z.infolist()}
    folder = folder_files(own)
    for extra in ("preview.mp4", "preview.png", "web/preview.png"):
        folder.pop(extra, None)
    # The folder's pages name its preview for link previews; the ZIP has none.
    for page in ("web/index.html", "web/vumintro.html"):
        if page in folder:
            folder[page] = folder[page].replace(b'\n<meta property="og:image" content="preview.png">', b"", 1)
    check(sorted(zipped) == sorted(folder), "the ZIP holds the folder's files (%s)" % sorted(zipped))
    check(all(zipped.get(name) == data for name, data in folder.items()), "byte for byte")


def wait_for(condition, timeout=120):
    """Polls `condition` until it holds (True) or `timeout` seconds pass (False)."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def recorders_of(pid):
    """The process ids of the vumintro-record children of `pid`."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
    except OSError:
        return []
    found = []
    for child in children:
        try:
            with open("/proc/%s/cmdline" % child, "rb") as f:
                if b"vumintro-record" in f.read().split(b"\0")[0]:
                    found.append(child)
        except OSError:
            pass
    return found


def check_teardown(kit, work, preview):
    scratch = os.path.join(work, "teardown")
    tmp = os.path.join(scratch, "tmp")
    os.makedirs(tmp)
    env = dict(os.environ, TMPDIR=tmp)

    def small_disk():  # writes past 16 KB fail, as on a full disk
        resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))

    full = subprocess.run([kit, "--out", "full"], cwd=scratch, env=env, preexec_fn=small_disk,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    check(full.returncode == 1 and full.stderr.decode() == "vumintro-kit: cannot write full/VUMINTRO.COM: File too large\n",
          "a full disk: one line and status 1 (%d, %r)" % (full.returncode, full.stderr.decode()))
    check(os.listdir(scratch) == ["tmp"], "and no folder, not even a part of one (%s)" % os.listdir(scratch))
    if not preview:
        return
    run = subprocess.Popen([kit, "--out", "stopped", "--preview"], cwd=scratch, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    started = wait_for(lambda: recorders_of(run.pid))
    recorders = recorders_of(run.pid)
    run.send_signal(signal.SIGTERM)
    _, said = run.communicate(timeout=120)
    check(started and run.returncode == -signal.SIGTERM and
          said.decode() == "vumintro-kit: stopped by SIGTERM; nothing was written\n",
          "SIGTERM during the preview: one line, ended by the signal (%s, %r)" % (run.returncode, said.decode()))
    check(not any(os.path.exists("/proc/" + r) for r in recorders), "the recorder was ended with the kit")
    check(os.listdir(scratch) == ["tmp"] and wait_for(lambda: not os.listdir(tmp)),
          "and nothing is left of the run, under TMPDIR neither (%s, %s)" % (os.listdir(scratch), os.listdir(tmp)))


SEGMENT_IMAGE = 0xFF00  # the 64 KB segment after the PSP's 256 bytes


def check_exe(kit, recorder, com, large_tune, work):
    """The intro with a tune too large for the .COM's segment."""
    folder = os.path.join(work, "large")
    subprocess.run([kit, "--out", folder], check=True, stdout=subprocess.DEVNULL)  # an older intro, a .COM
    subprocess.run([kit, "--out", folder, "--tune", large_tune], check=True, stdout=subprocess.DEVNULL)
    names = set(os.listdir(folder))
    check("VUMINTRO.EXE" in names and "VUMINTRO.COM" not in names,
          "with a %d-byte tune the kit writes VUMINTRO.EXE and no VUMINTRO.COM" % os.path.getsize(large_tune))
    if "VUMINTRO.EXE" not in names:
        return
    exe, tune, build_com = read(os.path.join(folder, "VUMINTRO.EXE")), read(large_tune), read(com)
    (last, pages, relocations, header, least, most, ss, sp, _, ip, cs) = struct.unpack("<11H", exe[2:24])
    check(exe[:2] == b"MZ" and (pages - 1) * 512 + (last or 512) == len(exe) and relocations == 0,
          "an MZ header whose pages give the file's length, without relocations")
    check((ss, sp, ip, cs, least, most) == (0xFFF0, 0xFFFE, 0x100, 0xFFF0, 0, 0xFFFF),
          "it starts at PSP:0100 with SS = CS = the PSP, as a .COM, and asks for all memory")
    image = exe[header * 16:]
    # The build's .COM is its program image and then the built-in block.
    code = build_com.rindex(b"VUMA")
    check(image[:code] == build_com[:code], "the load image opens with the build's program image")
    block = image[code:]
    near, far = struct.unpack("<HI", block[4:10])
    check(block[:4] == b"VUMA" and far == len(tune), "its asset block says the %d-byte module follows" % far)
    check(set(image[code + near:SEGMENT_IMAGE]) <= {0}, "zeros up to the end of the segment")
    check(image[SEGMENT_IMAGE:] == tune, "and the tune behind the segment, byte for byte")
    console = subprocess.run([recorder, "--assets", os.path.join(folder, "assets"), "--frames", "200"],
                             cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(console.returncode == 0 and b"autoinit mode" in console.stdout and not console.stderr,
          "the recorder plays the intro with its large tune (%r)" % console.stderr[-120:])
    subprocess.run([kit, "--out", folder], check=True, stdout=subprocess.DEVNULL)
    names = set(os.listdir(folder))
    check("VUMINTRO.COM" in names and "VUMINTRO.EXE" not in names, "made again small: a .COM and no .EXE")


def main():
    kit, recorder, com, floppy, inputs, tune, large_tune = sys.argv[1:8]
    work = tempfile.mkdtemp(prefix="vumkit")
    try:
        plain = os.path.join(work, "plain")
        subprocess.run([kit, "--out", plain], check=True, stdout=subprocess.DEVNULL)
        check(read(os.path.join(plain, "VUMINTRO.COM")) == read(com),
              "with no inputs the kit writes the build's VUMINTRO.COM byte for byte")
        check(read(os.path.join(plain, "VUMINTRO.IMG")) == read(floppy),
              "and the build's floppy VUMINTRO.IMG byte for byte")
        check(sorted(os.listdir(os.path.join(plain, "assets"))) ==
              ["banner.bin", "crawl.txt", "font8x8.bin", "signoff.txt", "title.bin", "tune.mod"],
              "the six assets are written")

        own = os.path.join(work, "own")
        preview = shutil.which("ffmpeg") is not None  # the recorder makes its video through ffmpeg
        own_args = ["--text", os.path.join(inputs, "ad.txt"), "--title", TITLE, "--banner", BANNER,
                    "--signoff", os.path.join(inputs, "bye.txt"), "--tune", tune, "--colours", "amber"]
        made = subprocess.run([kit, "--out", own] + own_args + (["--preview"] if preview else []),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(made.returncode == 0, "the kit makes an intro of one's own (%s)" % made.stderr.decode().strip())
        if made.returncode != 0:
            return 1
        check(sorted(set(os.listdir(own)) - {"preview.mp4", "preview.png", "web"}) ==
              ["DOSBOX.CONF", "README.TXT", "VUMINTRO.COM", "VUMINTRO.IMG", "assets"],
              "the folder holds VUMINTRO.COM, DOSBOX.CONF, VUMINTRO.IMG, README.TXT and assets/")
        if preview:
            check_preview(own)
        else:
            print("ffmpeg not found: the preview is not checked")
        check(read(os.path.join(own, "assets", "tune.mod")) == read(tune), "the tune travels unchanged")
        check_zip(kit, own, own_args, work)
        conf = read(os.path.join(own, "DOSBOX.CONF")).decode()
        check(all(line in conf.splitlines() for line in
                  ["sbtype=sb16", "sbbase=220", "irq=7", "dma=1", "mount c . > nul", "VUMINTRO",
                   "echo Type EXIT and press Enter to close DOSBox."]) and "exit" not in conf.splitlines(),
              "DOSBOX.CONF sets up a Sound Blaster 16 at 220h, IRQ 7, DMA 1, runs the intro and stays at the prompt")

        console, frame, palette, samples = record(recorder, os.path.join(own, "assets"), work, "own-run")
        _, builtin_frame, _, _ = record(recorder, None, work, "builtin-run")
        kit_palette = read(os.path.join(own, "assets", "palette.bin"))
        check(palette == bytes((c << 2) | (c >> 4) for c in kit_palette),
              "the frames' palette is the kit's palette.bin, six bits widened to eight")
        check(console.replace(b"\r", b"").rstrip(b"\n").endswith(SIGNOFF.replace(b"\r\n", b"\n")),
              "the recorder prints the intro's closing text (got %r)" % console[-80:])
        own_title, builtin_title = title_pixels(frame), title_pixels(builtin_frame)
        check(len(own_title) > 300, "the title stands in the top rows (%d pixels)" % len(own_title))
        check(own_title != builtin_title, "and it is not the built-in title")
        crawl = {p for p in frame[100 * 320:] if p in CRAWL_COLOURS}
        check({65, 67, 69} <= crawl, "the text crawls in its body and heading colours (%s)" % sorted(crawl))
        loud = sum(1 for b in samples if abs(b - 128) > 8)
        check(loud > len(samples) // 20, "the tune is heard (%d of %d samples away from silence)" % (
            loud, len(samples)))

        subprocess.run([kit, "--out", own], check=True, stdout=subprocess.DEVNULL)
        check(not os.path.exists(os.path.join(own, "assets", "palette.bin")),
              "made again without colours, the intro has no palette.bin")
        left = [p for p in ("preview.mp4", "preview.png", "web/preview.png") if os.path.exists(os.path.join(own, p))]
        check(not left, "and without --preview no preview (%s)" % " ".join(left))

        check_logo(kit, recorder, work)

        refused = os.path.join(work, "refused")
        bad = subprocess.run([kit, "--out", refused, "--title", "TENLETTERS"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        message = bad.stderr.decode()
        check(bad.returncode == 1 and message.count("\n") == 1 and message.startswith("vumintro-kit: --title:"),
              "a refused input: one line and status 1 (%r)" % message)
        check(not os.path.exists(os.path.join(refused, "VUMINTRO.COM")), "and no VUMINTRO.COM")
        missing = os.path.join(work, "none.txt")
        for option, message in [("--text", "vumintro-kit: --text: cannot read %s: No such file or directory\n"),
                                ("--colours", "vumintro-kit: --colours: no theme '%s' (amber, green, ice, sunset), "
                                              "and cannot read %s: No such file or directory\n")]:
            bad = subprocess.run([kit, "--out", refused, option, missing], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            want = message.replace("%s", missing)
            check(bad.returncode == 1 and bad.stderr.decode() == want,
                  "%s: a file that cannot be read is named (%r)" % (option, bad.stderr))

        if os.path.exists(large_tune):
            check_exe(kit, recorder, com, large_tune, work)
        else:
            check(os.environ.get("CI") != "true", "the large tune %s is there (CI)" % large_tune)
            print("%s not there (no real modules here): the .EXE is not checked" % large_tune)
        check_teardown(kit, work, preview)
    finally:
        check.keep_or_remove(work)
    return check.status()


if __name__ == "__main__":
    sys.exit(main())
