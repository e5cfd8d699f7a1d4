#!/usr/bin/env python3
"""Stands in for the shell's reader of a native viewer's frame file.

reader.py slots FILE             the header and every slot header, as JSON
reader.py show FILE GEN FRAME    once the header's generation is GEN, writes FRAME as shown
reader.py scan FILE GEN FROM UNTIL STEP SECONDS
    takes the slots of generation GEN by their sequence words, each frame
    once, and after each pass writes as shown the furthest frame that every
    frame from FROM in STEP's direction up to it was taken, as a display
    showing them in turn would, until it has taken UNTIL or SECONDS have
    passed; prints
    the frames taken (frame, slot, flag, SHA-1 of the pixels) and how many
    reads were dropped because the slot changed under them.
"""
import hashlib
import json
import os
import struct
import sys
import time


def u32(fd, at):
    return struct.unpack("<I", os.pread(fd, 4, at))[0]


def header(fd):
    magic = os.pread(fd, 4, 0)
    version, w, h, form, slots, gen, shown = struct.unpack("<IIIIIIi", os.pread(fd, 28, 4))
    if magic != b"TLVW" or version != 1 or form != 1:
        raise SystemExit(f"not a frame file: {magic!r} version {version} form {form}")
    return {"w": w, "h": h, "slots": slots, "gen": gen, "shown": shown}


def write_shown(fd, want, frame):
    # Only while the generation is still the one shown, so a late write
    # never paces a newer one.
    if u32(fd, 24) == want:
        os.pwrite(fd, struct.pack("<i", frame), 28)
        return True
    return False


def slots(fd):
    head = header(fd)
    head["reserved"] = os.pread(fd, 4096 - 448, 448) == bytes(4096 - 448)
    head["slot"] = []
    for i in range(head["slots"]):
        seq, frame, gen, flag = struct.unpack("<IIII", os.pread(fd, 16, 64 + 32 * i))
        head["slot"].append({"seq": seq, "frame": frame, "gen": gen, "flag": flag})
    print(json.dumps(head))


def show(fd, want, frame):
    by = time.monotonic() + 10
    while time.monotonic() < by:
        if write_shown(fd, want, frame):
            print("ok")
            return
        time.sleep(0.0002)
    raise SystemExit(f"generation {want} never came")


def scan(fd, want, start, until, step, seconds):
    head = header(fd)
    size = head["w"] * head["h"] * 6
    taken, drops = {}, 0
    shown = None
    by = time.monotonic() + seconds
    # Until every frame up to UNTIL is in: frames sealed behind this pass's
    # place in the slots while it took UNTIL are still to be taken.
    while shown != until and time.monotonic() < by:
        for i in range(head["slots"]):
            at = 64 + 32 * i
            seq = u32(fd, at)
            if seq == 0 or seq % 2 == 1:
                continue
            frame, gen, flag = struct.unpack("<III", os.pread(fd, 12, at + 4))
            if gen != want or frame in taken:
                continue
            pixels = os.pread(fd, size, 4096 + i * size)
            if u32(fd, at) != seq:
                drops += 1
                continue
            taken[frame] = {"frame": frame, "slot": i, "flag": flag,
                            "sha1": hashlib.sha1(pixels).hexdigest()}
        # A later frame may be taken while an earlier one is still being
        # written: showing past the gap would free its slot unread.
        if start in taken:
            shown = start
            while shown != until and shown + step in taken:
                shown += step
            write_shown(fd, want, shown)
    print(json.dumps({"frames": list(taken.values()), "drops": drops}))


def main():
    cmd, path = sys.argv[1], sys.argv[2]
    fd = os.open(path, os.O_RDWR)
    if cmd == "slots":
        slots(fd)
    elif cmd == "show":
        show(fd, int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "scan":
        scan(fd, *map(int, sys.argv[3:7]), float(sys.argv[7]))
    else:
        raise SystemExit(f"no command {cmd}")


if __name__ == "__main__":
    main()
