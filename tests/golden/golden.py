#!/usr/bin/env python3
"""Golden digests: the SHA-256 of what the player, the picture and the card
produce today, checked against the table in digests.txt (one line a case).

  golden.py check GROUP --mod EXE --record EXE [--modules DIR]
  golden.py update      --mod EXE --record EXE [--modules DIR]

GROUP is one of: modules (the built-in tune and the crafted test modules),
realmods (the downloaded real modules, from --modules), frames, card.
`check` prints every case whose digest differs, with the expected and the
actual digest and the file it made (for the frames, the first frame of each
seed that differs), keeps those files in a folder it names, and fails; it
exits 77 (skipped) when the group has nothing to run here. `update`
rewrites the table from the present build and lists every row it changed,
added or removed: run it only for a deliberate change, and say in that
commit why the digests moved.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TABLE = os.path.join(HERE, "digests.txt")
SKIPPED = 77

sys.path.insert(0, os.path.join(ROOT, "tools", "dosbox"))
from png_indices import read_indices_and_palette  # noqa: E402

MODES = ("1", "2", "3")
RENDER_SECONDS = "60"
SEEDS = ("default", "1234")
FRAMES = 6000          # past a whole pass of the crawl text (5800 frames)
FRAME_EVERY = 600      # frames 600, 1200, ... 6000
CARDS = ("none", "sb1", "sb2", "sbpro", "sb16")
CARD_FRAMES = "700"


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), result.returncode,
                                                     result.stderr.decode(errors="replace").strip()))


# Each case's digest function returns (digest, the file it made).


def render_digest(args, name, module, mode, scratch):
    """The render's digest; for a module the player refuses, the digest of
    its one line of refusal (the file's folder left out)."""
    raw = os.path.join(scratch, "%s-mode%s.raw" % (name, mode))
    if os.path.exists(raw):
        os.remove(raw)
    command = [args.mod, module, "--mode", mode, "--seconds", RENDER_SECONDS, "--raw", raw]
    result = subprocess.run(command, cwd=scratch, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    if result.returncode == 1 and not os.path.exists(raw):
        refusal = result.stderr.replace(os.path.dirname(module).encode(), b"")
        made = raw[:-len(".raw")] + ".refusal.txt"
        with open(made, "wb") as f:
            f.write(refusal)
        return hashlib.sha256(refusal).hexdigest(), made
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d)" % (" ".join(command), result.returncode))
    return sha256_file(raw), raw


def module_cases(args, names_and_paths, kind, scratch):
    for name, path in names_and_paths:
        for mode in MODES:
            yield (kind, name, "mode=" + mode), lambda n=name, p=path, m=mode: render_digest(args, n, p, m, scratch)


def crafted_modules():
    folder = os.path.join(ROOT, "tests", "player", "modules")
    found = [("builtin", os.path.join(ROOT, "assets", "vum.mod"))]
    found += [(f[:-4], os.path.join(folder, f)) for f in sorted(os.listdir(folder)) if f.endswith(".mod")]
    return found


def real_modules(folder):
    if not folder or not os.path.isdir(folder):
        return []
    return [(f[:-4], os.path.join(folder, f)) for f in sorted(os.listdir(folder)) if f.endswith(".mod")]


def frame_cases(args, scratch):
    recorded = {}

    def record(seed):
        if seed not in recorded:
            folder = os.path.join(scratch, "frames-" + seed)
            os.makedirs(folder)
            command = [args.record, "--frames", str(FRAMES), "--png-dir", folder, "--every", str(FRAME_EVERY)]
            if seed != "default":
                command += ["--seed", seed]
            run(command, scratch)
            recorded[seed] = folder
        return recorded[seed]

    def digest(seed, frame):
        # Indices and palette, not the PNG's bytes: those depend on zlib's version.
        png = os.path.join(record(seed), "frame-%05d.png" % frame)
        _, _, pixels, palette = read_indices_and_palette(png)
        return hashlib.sha256(pixels + palette).hexdigest(), png

    for seed in SEEDS:
        for frame in range(FRAME_EVERY, FRAMES + 1, FRAME_EVERY):
            yield ("frame", "seed=" + seed, "frame=%d" % frame), lambda s=seed, f=frame: digest(s, f)


def card_cases(args, scratch):
    def digest(card):
        wav = os.path.join(scratch, card + ".wav")
        run([args.record, "--frames", CARD_FRAMES, "--card", card, "--wav", wav], scratch)
        return sha256_file(wav), wav

    for card in CARDS:
        yield ("card", card, "frames=" + CARD_FRAMES), lambda c=card: digest(c)


def cases(args, group, scratch):
    if group == "modules":
        return module_cases(args, crafted_modules(), "mod", scratch)
    if group == "realmods":
        return module_cases(args, real_modules(args.modules), "realmod", scratch)
    if group == "frames":
        return frame_cases(args, scratch)
    return card_cases(args, scratch)


GROUP_KINDS = {"modules": "mod", "realmods": "realmod", "frames": "frame", "card": "card"}


def read_table():
    table = {}
    with open(TABLE) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                kind, name, what, digest = line.split()
                table[(kind, name, what)] = digest
    return table


def check(args):
    table = read_table()
    expected = {key: d for key, d in table.items() if key[0] == GROUP_KINDS[args.group]}
    scratch = tempfile.mkdtemp(prefix="vumgolden-")
    seen, wrong, first_frames = set(), [], {}
    for key, digest in cases(args, args.group, scratch):
        seen.add(key)
        actual, made = digest()
        if key in expected and actual == expected[key]:
            os.remove(made)  # only what differs is kept
            continue
        shown = os.path.relpath(made, scratch)
        if key not in expected:
            wrong.append("%s: not in the table (digest %s, made %s)" % (" ".join(key), actual, shown))
        else:
            wrong.append("%s: digest differs: expected %s, got %s (made %s)" % (" ".join(key), expected[key],
                                                                              actual, shown))
            if key[0] == "frame":
                first_frames.setdefault(key[1], key[2])
    if not seen:
        print("nothing to check here for %s" % args.group)
        shutil.rmtree(scratch)
        return SKIPPED
    if args.group != "realmods":
        wrong += ["%s: in the table but not made" % " ".join(k) for k in sorted(set(expected) - seen)]
    for line in wrong:
        print(line)
    for seed, frame in sorted(first_frames.items()):
        print("first frame that differs for %s: %s" % (seed, frame.split("=")[1]))
    print("%d of %d cases as in %s" % (len(seen) - len(wrong), len(seen), os.path.relpath(TABLE, ROOT)))
    if wrong:
        print("what this build made for them is kept in %s" % scratch)
        return 1
    shutil.rmtree(scratch)
    return 0


def update(args):
    old = read_table() if os.path.exists(TABLE) else {}
    lines = []
    with tempfile.TemporaryDirectory(prefix="vumgolden-") as scratch:
        for group in ("modules", "realmods", "frames", "card"):
            made = [(key, digest()[0]) for key, digest in cases(args, group, scratch)]
            if group == "realmods" and not made:
                # Keep the rows of modules this machine cannot fetch.
                made = [(k, d) for k, d in old.items() if k[0] == "realmod"]
                print("realmods: no modules here, rows kept as they were")
            lines += ["%s %s %s %s" % (*key, digest) for key, digest in sorted(made)]
    new = {tuple(line.split()[:3]): line.split()[3] for line in lines}
    changes = ["changed: %s: %s -> %s" % (" ".join(k), old[k], d) for k, d in sorted(new.items())
               if k in old and old[k] != d]
    changes += ["added: %s: %s" % (" ".join(k), d) for k, d in sorted(new.items()) if k not in old]
    changes += ["removed: %s: %s" % (" ".join(k), d) for k, d in sorted(old.items()) if k not in new]
    with open(TABLE, "w") as f:
        f.write("# SHA-256 of what the present build produces; tests/golden/golden.py update rewrites it.\n"
                "# mod/realmod NAME mode=M: vumintro-mod --raw, %s s; frame SEED FRAME: the picture's\n"
                "# palette indices and palette at that frame of vumintro-record; card CARD: the WAV the\n"
                "# recorder's card played over %s frames, from its first byte.\n" % (RENDER_SECONDS, CARD_FRAMES))
        f.write("\n".join(lines) + "\n")
    for line in changes:
        print(line)
    print("%d cases written, %d changed" % (len(lines), len(changes)))
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=("check", "update"))
    parser.add_argument("group", nargs="?", choices=tuple(GROUP_KINDS))
    parser.add_argument("--mod", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--modules")
    args = parser.parse_args()
    args.mod, args.record = os.path.abspath(args.mod), os.path.abspath(args.record)
    args.modules = args.modules and os.path.abspath(args.modules)
    if args.action == "check" and not args.group:
        parser.error("check needs a group")
    return check(args) if args.action == "check" else update(args)


if __name__ == "__main__":
    sys.exit(main())
