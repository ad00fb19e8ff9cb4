#!/usr/bin/python3
"""The window kept on its screen, on Win32 at a scale factor of 2.

The test program declares no DPI awareness (tolvane.exe does, and draws
itself at the screen's scale), so at 200 % on a screen of 1280 x 1024
Windows gives it a desktop of 640 x 512 in its own units and scales its
pixels up. Wine does not scale such a program, so this runs the
on-screen tests (WindowOnScreen.*, tests/app/OnScreenTest.cpp) on a Wine
desktop of exactly that size, where the program sees what it sees there.
The results come from the tests' XML report (Wine's desktop does not pass
on the exit status); the report must show both tests run and passed, and a
work area that fits the 640 x 512 desktop.

    on-screen-at-scale2.py TESTS_EXE
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

WIDTH, HEIGHT = 640, 512


def main():
    exe = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tolvane-win32-scale2-") as folder:
        report = os.path.join(folder, "report.xml")
        try:
            run = subprocess.run(
                ["wine", "explorer", "/desktop=tolvane-scale2,%dx%d" % (WIDTH, HEIGHT), exe,
                 "--gtest_filter=WindowOnScreen.*", "--gtest_output=xml:report.xml"],
                cwd=folder, capture_output=True, text=True, timeout=300)
        except subprocess.TimeoutExpired:
            print("FAIL: the tests did not end within five minutes")
            return 1
        if not os.path.exists(report):
            print("FAIL: no report; the tests said:\n" + run.stdout + run.stderr)
            return 1
        suites = ElementTree.parse(report).getroot()
    print(run.stdout)
    cases = suites.findall(".//testcase")
    failed = [c.get("name") for c in cases if c.find("failure") is not None]
    ok = True
    if len(cases) != 2 or failed or suites.get("errors", "0") != "0":
        print("FAIL: %d tests ran, failed: %s" % (len(cases), failed))
        ok = False
    area = {p.get("name"): int(p.get("value")) for p in suites.iter("property")}
    width, height = area.get("WorkAreaWidth", 0), area.get("WorkAreaHeight", 0)
    if not (0 < width <= WIDTH and 0 < height <= HEIGHT):
        print("FAIL: the work area was %d x %d, not within the %d x %d desktop" %
              (width, height, WIDTH, HEIGHT))
        ok = False
    else:
        print("ok   the tests ran on a work area of %d x %d" % (width, height))
    return 0 if ok else 1


sys.exit(main())
