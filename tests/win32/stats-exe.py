#!/usr/bin/python3
"""tolvane-stats.exe under Wine: its figures against counts made here.

Runs on the Wine prefix that scripts/test-windows sets up. A file large
enough for the parallel stripe readers (positioned ReadFile), a small one,
the same bytes through standard input, and a missing file.

    stats-exe.py PROGRAM
"""
import collections
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from checks import check, failed_checks  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
CREATED = []  # folders made by the test, removed at its end


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def expected(data):
    counts = [0] * 256
    for value, number in collections.Counter(data).items():
        counts[value] = number
    bits = sum(bin(v).count("1") * counts[v] for v in range(256))
    return counts, bits


def figures(args, stdin=None):
    done = subprocess.run(["wine", PROGRAM, "-f", "json", *args], input=stdin,
                          capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-stats-wine-")
    CREATED.append(folder)
    generator = random.Random(7)
    cases = {
        # Skewed bytes over 72 MiB (two readers at least), ending in a run of one value.
        "large.bin": bytes(generator.choice(b"\x00\x01\x41\xff\x80") for _ in range(1 << 20)) * 64
        + b"\x07" * (8 << 20),
        "small.bin": b"AAB\x00\xff",
        "empty.bin": b"",
    }
    for name, data in cases.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        counts, bits = expected(data)
        status, out, err = figures([windows_path(path)])
        check(status == 0, f"{name}: status 0 (got {status}, {err[-200:]!r})")
        if status != 0:
            continue
        report = json.loads(out)
        check(report["FileSize"] == len(data), f"{name}: size {report['FileSize']} of {len(data)}")
        check(report["ByteCounts"] == counts, f"{name}: the 256 counts")
        check(report["BitsSet"] == bits and report["BitsClear"] == 8 * len(data) - bits,
              f"{name}: {report['BitsSet']} bits set, {report['BitsClear']} clear")

    data = cases["small.bin"]
    status, out, _ = figures(["-"], stdin=data)
    counts, _ = expected(data)
    check(status == 0 and json.loads(out)["ByteCounts"] == counts, "standard input counted as it streams")

    status, out, err = figures([windows_path(os.path.join(folder, "missing.bin"))])
    check(status != 0 and b"This file cannot be opened (No such file or directory)." in err,
          f"a missing file: status {status}, {err.strip()!r}")
    failed_checks()


if __name__ == "__main__":
    try:
        main()
    finally:
        for leftover in CREATED:
            shutil.rmtree(leftover, ignore_errors=True)
