#!/usr/bin/env python3
"""Whole-process time of `trmctl hex FILE --out IMAGE` against
`objcopy -I ihex -O binary FILE IMAGE` on the same full-window Intel HEX file,
run alternately in one session; prints both medians and their ratio, and checks
that both images are byte-identical.

    bench/hex_vs_objcopy.py [--trmctl build-rel/trmctl] [--runs 41]
"""
import argparse
import os
import random
import statistics
import subprocess
import tempfile
import time

FIRST = 0x08020000
WINDOW = 0x1E0000


def record(kind, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + data
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF) + "\n"


def write_full_window(path):
    rng = random.Random(1)
    lines = []
    upper = None
    for address in range(FIRST, FIRST + WINDOW, 16):
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(4, 0, upper.to_bytes(2, "big")))
        lines.append(record(0, address & 0xFFFF, rng.randbytes(16)))
    lines.append(record(1, 0, b""))
    with open(path, "w") as f:
        f.writelines(lines)


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--trmctl", default=os.path.join(here, "..", "build", "trmctl"))
    parser.add_argument("--runs", type=int, default=41)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        hex_file = os.path.join(scratch, "window.hex")
        ours_image = os.path.join(scratch, "ours.bin")
        objcopy_image = os.path.join(scratch, "objcopy.bin")
        write_full_window(hex_file)
        ours = [args.trmctl, "hex", hex_file, "--out", ours_image]
        theirs = ["objcopy", "-I", "ihex", "-O", "binary", hex_file, objcopy_image]
        timed(ours), timed(theirs)  # warm the page cache
        ours_times, theirs_times = [], []
        for _ in range(args.runs):
            ours_times.append(timed(ours))
            theirs_times.append(timed(theirs))
        with open(ours_image, "rb") as a, open(objcopy_image, "rb") as b:
            identical = a.read() == b.read()
    ours_median = statistics.median(ours_times) * 1000
    theirs_median = statistics.median(theirs_times) * 1000
    print(f"file: {WINDOW} data bytes, {args.runs} runs each, alternating")
    print(f"trmctl hex --out: median {ours_median:.2f} ms")
    print(f"objcopy -O binary: median {theirs_median:.2f} ms")
    print(f"ratio trmctl/objcopy: {ours_median / theirs_median:.2f}")
    print(f"images identical: {'yes' if identical else 'NO'}")
    return 0 if identical else 1


if __name__ == "__main__":
    raise SystemExit(main())
