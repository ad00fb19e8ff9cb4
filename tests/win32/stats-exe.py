#!/usr/bin/python3
"""tolvane-stats.exe under Wine: its figures against counts made here.

Runs on the Wine prefix that scripts/test-windows sets up. A file large
enough for the parallel stripe readers (positioned ReadFile), a small one,
the same bytes through standard input, and a missing file; then files named
in several scripts, their paths in UTF-8 on a pipe and as the console shows
them on a terminal.

    stats-exe.py PROGRAM
"""
import collections
import fcntl
import json
import os
import pty
import struct
import random
import shutil
import subprocess
import sys
import tempfile
import termios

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


# Latin with an accent, Japanese, Greek, Cyrillic, and two characters outside
# the Basic Multilingual Plane (U+1F600, U+20000): no ANSI code page holds
# them all.
SCRIPT_NAMES = ["café.bin", "日本語.bin", "Ελληνικά.bin", "Кириллица.bin", "\U0001F600\U00020000.bin"]


def on_terminal(args):
    """The program's status and what a terminal of 300 columns shows of
    its output: Wine's console gives the terminal UTF-8."""
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 300, 0, 0))
        os.execvp("wine", ["wine", PROGRAM, *args])
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(fd)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), shown


def check_script_names(folder):
    for number, name in enumerate(SCRIPT_NAMES):
        data = bytes([number]) * 3
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        shown = windows_path(path)
        status, out, err = figures([shown])
        check(status == 0, f"{name}: status 0 (got {status}, {err.decode(errors='replace')!r})")
        if status == 0:
            report = json.loads(out)
            check(report["Path"] == shown and "PathHex" not in report and
                  report["ByteCounts"][number] == 3,
                  f"{name}: its path and counts in JSON ({report['Path']!r})")
        # The summary on a pipe: the path in UTF-8 (backslashes doubled).
        done = subprocess.run(["wine", PROGRAM, "-s", shown], capture_output=True, timeout=120)
        printed = shown.replace("\\", "\\\\").encode()
        check(done.returncode == 0 and done.stdout.rstrip(b"\n").endswith(b"  " + printed),
              f"{name}: the summary on a pipe ends in the path in UTF-8 ({done.stdout[-80:]!r})")
        # On a terminal, through the console: the same text, written as
        # UTF-16 to the console, which shows it as the characters.
        # Wine's console keeps one UTF-16 unit per cell and shows each half
        # of a pair as U+FFFD.
        status, seen = on_terminal(["-s", shown])
        on_console = "".join(c if ord(c) < 0x10000 else "\ufffd\ufffd" for c in shown)
        check(status == 0 and on_console.replace("\\", "\\\\").encode() in seen,
              f"{name}: the summary on a console shows the path ({seen[-120:]!r})")
    # A name that cannot be opened is told by its name, also on a console.
    missing = windows_path(os.path.join(folder, "нет.bin"))
    reason = (missing.replace("\\", "\\\\") +
              ": This file cannot be opened (No such file or directory).").encode()
    done = subprocess.run(["wine", PROGRAM, missing], capture_output=True, timeout=120)
    check(done.returncode == 1 and reason in done.stderr,
          f"a missing file in Cyrillic is named in UTF-8 ({done.stderr.strip()!r})")
    status, seen = on_terminal([missing])
    check(status == 1 and reason in seen, f"... and on a console ({seen.strip()!r})")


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
    check_script_names(folder)
    failed_checks()


if __name__ == "__main__":
    try:
        main()
    finally:
        for leftover in CREATED:
            shutil.rmtree(leftover, ignore_errors=True)
