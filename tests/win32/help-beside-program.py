#!/usr/bin/python3
"""The help file beside the program, found whatever the program's folder is
named: the Windows window tests copied into folders named in several scripts
and their help test run from there.

    help-beside-program.py TESTS_EXE
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from checks import check, failed_checks  # noqa: E402

FOLDERS = ["café", "日本語", "Ελληνικά", "Кириллица", "\U0001F600\U00020000"]


def main():
    tests = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tolvane-help-") as root:
        for name in FOLDERS:
            folder = os.path.join(root, name)
            os.mkdir(folder)
            copy = os.path.join(folder, os.path.basename(tests))
            shutil.copy(tests, copy)
            done = subprocess.run(
                ["wine", copy, "--gtest_brief=1",
                 "--gtest_filter=Win32WindowNames.TheHelpFileBesideTheProgramIsFoundInAnyFolder"],
                capture_output=True, text=True, timeout=300)
            check(done.returncode == 0 and "1 test" in done.stdout,
                  f"the help file beside the program in {name}: status {done.returncode}"
                  + ("" if done.returncode == 0 else "\n" + done.stdout[-800:]))
    failed_checks()


main()
