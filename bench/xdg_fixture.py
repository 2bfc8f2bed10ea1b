#!/usr/bin/env python3
"""Writes a desktop of COUNT applications into FOLDER, laid out as an XDG data folder.

Each application is a desktop entry (Exec=true) with a made-up name and one themed icon name of its own, whose
picture sits in the hicolor theme at 48x48 and 128x128. The names spread evenly over the 26 letters, so a
desktop of 26 x N applications has N under every letter. Point XDG_DATA_DIRS at FOLDER (and XDG_DATA_HOME at an
empty folder) to use it. The same COUNT always gives the same desktop.
"""
import os
import random
import shutil
import struct
import sys
import zlib

SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "ze", "an", "el", "or", "ix", "um", "ba", "de"]


def png(size, rgba):
    """An opaque single-colour PNG of size x size pixels."""
    row = b"\x00" + bytes(rgba) * size
    raw = zlib.compress(row * size)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def name_for(index, rng):
    letter = chr(ord("A") + index % 26)
    return letter + "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))) + " " + str(index)


def write(count, folder):
    rng = random.Random(count)
    apps = os.path.join(folder, "applications")
    os.makedirs(apps, exist_ok=True)
    # One picture per size, linked under every icon name: a theme of COUNT icons without COUNT files' worth of
    # disk.
    pictures = {}
    for size in (48, 128):
        theme = os.path.join(folder, "icons", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(theme, exist_ok=True)
        pictures[size] = (theme, os.path.join(folder, "icon-%d.png" % size))
        with open(pictures[size][1], "wb") as f:
            f.write(png(size, (40, 120, 200, 255)))
    for index in range(count):
        icon = "bench-app-%05d" % index
        with open(os.path.join(apps, "bench-app-%05d.desktop" % index), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=true\nIcon=%s\n" % (name_for(index, rng), icon))
        for theme, picture in pictures.values():
            target = os.path.join(theme, icon + ".png")
            if not os.path.exists(target):
                os.link(picture, target)


def kept(count, root):
    """The desktop of COUNT applications under ROOT, written the first time it is asked for and kept after.

    Benchmarks share it rather than each writing and deleting thousands of files: on a file system without a
    journal, a burst of deleted files makes every file created in the next minutes slower (the kernel passes over
    recently freed inodes), which would slow the rows measured after it. It is written beside and renamed into
    place, so a run that stops half-way leaves no half-written desktop behind.
    """
    folder = os.path.join(root, "desktop-%d" % count)
    if os.path.isdir(folder):
        return folder
    os.makedirs(root, exist_ok=True)
    partial = "%s.partial-%d" % (folder, os.getpid())
    write(count, partial)
    try:
        os.rename(partial, folder)
    except OSError:
        if not os.path.isdir(folder):
            raise
        shutil.rmtree(partial, ignore_errors=True)  # another run made it first
    return folder


def main(argv):
    if len(argv) == 4 and argv[1] == "--kept" and argv[2].isdigit():
        print(kept(int(argv[2]), argv[3]))
        return 0
    if len(argv) != 3 or not argv[1].isdigit():
        sys.stderr.write("usage: xdg_fixture.py COUNT FOLDER\n       xdg_fixture.py --kept COUNT ROOT\n")
        return 2
    write(int(argv[1]), argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
