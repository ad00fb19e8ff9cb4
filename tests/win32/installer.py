#!/usr/bin/python3
"""The Windows setup program under Wine, as a user meets it, once for the
current user and once for all users.

Runs on the X server and Wine prefix that scripts/test-windows set up
(DISPLAY, WINEPREFIX). Installs silently (/S), then checks the installed
files and their version resources, the Start menu shortcut, the
"Open with" keys and the entry in the list of installed programs, and
that nothing else under Software\\Classes changed (no file type's default
taken over); starts the program through its registered open command with
a file, as Explorer's "Open with" does, and checks the analysed cells in
pixels; ends it through File > Exit; uninstalls silently with the entry's
quiet command and checks that no file, shortcut or key of ours is left,
nor the copy of the help file that F1 makes (pressed in the program, and
left behind on purpose before the uninstall). Then a second install in the
other mode while Tolvane is installed in one: it must stop with a non-zero
status and write nothing. Reads the execution level in the manifests of
the setup program and the uninstaller (neither asks for elevation by
itself), their version resources (the uninstaller describes itself as
such), and goes through the pages of the setup program, whose finish page
must not start Tolvane from an elevated setup (under Wine every process is
an administrator's). Also unpacks the portable zip: its one folder with the
two programs, the help file and the read-me, and the version of the
programs in it.

    installer.py SETUP_EXE ZIP VERSION"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from xwindows import geometry, pixels, run, window_of  # noqa: E402
from checks import check, failed_checks, wait_for  # noqa: E402
from xsession import exit_through_file_menu  # noqa: E402

SETUP, ZIP, VERSION = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
CLIENT_HEIGHT = 406
PURPLE, WHITE = (0x80, 0x00, 0x80), (0xFF, 0xFF, 0xFF)
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
APPLICATION_KEY = r"Software\Classes\Applications\tolvane.exe"
OPEN_WITH_KEY = r"Software\Classes\*\OpenWithList\tolvane.exe"
INSTALLED = {"tolvane.exe", "tolvane-stats.exe", "Tolvane.hlp", "uninstall.exe"}
# The modes: the command-line switch, the registry root, and the folders
# (as environment variables of Windows) of the programs and of the Start menu.
MODES = [
    ("CurrentUser", "HKCU", r"%LOCALAPPDATA%\Programs", r"%APPDATA%"),
    ("AllUsers", "HKLM", r"%ProgramFiles%", r"%ProgramData%"),
]
START_MENU = r"Microsoft\Windows\Start Menu\Programs"
HELP_COPY = r"%TEMP%\Tolvane Help.htm"  # what F1 gives the shell's viewer
# The program that Wine would hand a page to (a browser of the Linux
# desktop) stays off: F1 then ends in a box that says the help cannot be
# shown, after the copy is made.
NO_BROWSER = {**os.environ,
              "WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") + ";winebrowser.exe=d"}
CREATED = []  # folders made by the test, removed at its end


def wine(*args, timeout=120):
    """Runs a Windows program to its end: (status, standard output)."""
    result = subprocess.run(["wine", *args], capture_output=True, timeout=timeout,
                            stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def expand(text):
    return wine("cmd", "/c", "echo " + text)[1].strip()


def unix_path(windows_path):
    return run("winepath", "-u", windows_path).strip()


def query(root, key, name=None):
    """The value of a registry key (its default value without a name), or
    None when the key or the value is missing."""
    status, out = wine("reg", "query", root + "\\" + key,
                       *(["/v", name] if name else ["/ve"]))
    if status != 0:
        return None
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            return parts[2] if len(parts) == 3 else ""
    return None


def key_exists(root, key):
    return wine("reg", "query", root + "\\" + key)[0] == 0


def classes(root, folder):
    """Every key under root's Software\\Classes with its values, from an
    export of the hive's branch. Software\\Classes itself, which a new
    Wine prefix lacks in HKCU, is the system's and is left out."""
    if not key_exists(root, r"Software\Classes"):
        return {}
    exported = os.path.join(folder, "classes.reg")
    status, _ = wine("reg", "export", root + r"\Software\Classes", "Z:" + exported, "/y")
    if status != 0:
        raise SystemExit("FAIL reg export of %s\\Software\\Classes gave %d" % (root, status))
    with open(exported, "rb") as f:
        text = f.read().decode("utf-16")
    os.remove(exported)
    keys, current = {}, None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            keys[current] = []
        elif current and line:
            keys[current].append(line)
    keys.pop(long_name(root) + r"\Software\Classes", None)
    return keys


def long_name(root):
    return {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}[root]


def version_resource(path):
    """The string values of a program's version resource."""
    text = run("i686-w64-mingw32-windres", "-i", path, "-J", "coff", "-O", "rc")
    return dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', text))


def resources(path, wanted_type):
    """The data of every resource of a type (a number) in a PE file."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    resource_rva = struct.unpack_from("<I", data, optional + (96 if magic == 0x10B else 112) + 16)[0]
    table = optional + optional_size

    def offset(address):
        for k in range(sections):
            size, start, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * k + 8)
            if start <= address < start + max(size, raw_size):
                return raw + address - start
        raise ValueError("address %#x lies in no section of %s" % (address, path))
    base = offset(resource_rva)

    def entries(at):  # (name or id, target) of one directory of the tree
        named, numbered = struct.unpack_from("<HH", data, base + at + 12)
        return [struct.unpack_from("<II", data, base + at + 16 + 8 * k)
                for k in range(named + numbered)]
    found = []
    for kind, names in entries(0):
        if kind == wanted_type and names & 0x80000000:
            for _, languages in entries(names & 0x7FFFFFFF):
                for _, leaf in entries(languages & 0x7FFFFFFF):
                    address, size = struct.unpack_from("<II", data, base + leaf)
                    found.append(data[offset(address):offset(address) + size])
    return found


def execution_level(path):
    """The requestedExecutionLevel of a program's manifest, or None."""
    for manifest in resources(path, 24):  # RT_MANIFEST
        found = re.search(rb'requestedExecutionLevel\s+level="(\w+)"', manifest)
        if found:
            return found.group(1).decode()
    return None


def tolvane_processes():
    """The process ids of installed copies of tolvane.exe that run now."""
    found = []
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                words = f.read().lower().split(b"\0")
        except OSError:
            continue
        if any(w.endswith(b"\\tolvane\\tolvane.exe") for w in words):
            found.append(int(pid))
    return found


def open_command_argv(command, file):
    """The program and arguments of a registered open command for file."""
    words = [quoted or bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', command)]
    return [word.replace("%1", file) for word in words]


def start_through_open_command(command, folder):
    """Starts the program as "Open with" would on a small file, checks its
    cells and ends it through File > Exit."""
    path = os.path.join(folder, "aab.bin")
    with open(path, "wb") as out:
        out.write(b"AAAB")  # 0x41 three times, 0x42 once
    argv = open_command_argv(command, "Z:" + path.replace("/", "\\"))
    check(len(argv) == 2 and argv[0].lower().endswith("tolvane.exe"),
          "the open command names tolvane.exe and the file (%s)" % argv)
    app = subprocess.Popen(["wine", *argv], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=NO_BROWSER)
    try:
        window = wait_for(lambda: window_of("^Tolvane$"), "the installed program's window")
        menu = geometry(window)["HEIGHT"] - CLIENT_HEIGHT

        def cell(value):  # the middle of a byte cell, in window coordinates
            return 35 + 13 * (value % 16) + 6, menu + 60 + 20 * (value // 16) + 10

        # Once the first analysed cell shows, the others must show with it.
        wait_for(lambda: pixels(window, [cell(0x41)]) != [WHITE],
                 "the file on the command line: the cell of 0x41 painted")
        colours = pixels(window, [cell(0x41), cell(0x42), cell(0x43), cell(0x00)])
        check(colours == [PURPLE, PURPLE, WHITE, WHITE],
              "the file given on the command line is analysed: 0x41 and 0x42 purple, "
              "0x43 and 0x00 white (%s)" % colours)
        # F1: the help, through a copy that the shell's viewer is given.
        copy = unix_path(expand(HELP_COPY))
        if os.path.exists(copy):
            os.remove(copy)

        def press_f1():
            subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
            subprocess.run(["xdotool", "key", "F1"], check=True)
        wait_for(lambda: os.path.exists(copy), "F1 to show the help (its copy %s)" % copy,
                 step=press_f1, every=10)
        # With no viewer to hand the page to, the program says so in a box.
        box = wait_for(lambda: window_of("^Tolvane Help File$"), "the box that the help "
                       "cannot be shown without a viewer")

        def press_return():
            subprocess.run(["xdotool", "windowfocus", "--sync", box], capture_output=True)
            subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for(lambda: window_of("^Tolvane Help File$") is None, "the box to close",
                 step=press_return)
        problem = exit_through_file_menu(window, app, dict(os.environ), lambda what: what)
        check(problem is None, "File > Exit ends the installed program with status 0 (%s)"
              % (problem or "it did"))
        check(not os.path.exists(copy), "the help's copy %s ends with the program" % copy)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def install_and_remove(mode, root, programs, start_menu, folder, first):
    print("== %s ==" % mode, flush=True)
    # The prefix lasts from run to run: what a failed earlier run left of
    # ours is taken away first, so that "as before" means without Tolvane.
    for key in (UNINSTALL_KEY, APPLICATION_KEY, OPEN_WITH_KEY):
        if key_exists(root, key):
            print("removing %s\\%s, left by an earlier run" % (root, key), flush=True)
            wine("reg", "delete", root + "\\" + key, "/f")
    for parent in (r"*\OpenWithList", "*", "Applications"):  # then empty parents, innermost first
        keys = classes(root, folder)
        name = long_name(root) + "\\Software\\Classes\\" + parent
        if name in keys and not keys[name] and not [k for k in keys if k.startswith(name + "\\")]:
            wine("reg", "delete", name, "/f")
    before = classes(root, folder)
    status, _ = wine(SETUP, "/S", "/" + mode)
    check(status == 0, "the setup program ends with status 0 (got %d)" % status)

    location = query(root, UNINSTALL_KEY, "InstallLocation")
    expected = expand(programs) + r"\Tolvane"
    check(location is not None and location.lower() == expected.lower(),
          "it installs into %s (got %s)" % (expected, location))
    if location is None:
        return
    target = unix_path(location)
    found = set(os.listdir(target)) if os.path.isdir(target) else set()
    check(found == INSTALLED, "the folder holds exactly %s (got %s)"
          % (sorted(INSTALLED), sorted(found)))
    for program in ("tolvane.exe", "tolvane-stats.exe"):
        if program in found:
            values = version_resource(os.path.join(target, program))
            check(values.get("ProductName") == "Tolvane" and
                  values.get("ProductVersion") == VERSION and
                  values.get("FileVersion") == VERSION,
                  "%s's version resource gives Tolvane %s (%s)" % (program, VERSION, values))

    shortcut = unix_path(expand(start_menu) + "\\" + START_MENU + r"\Tolvane.lnk")
    lnk = open(shortcut, "rb").read() if os.path.isfile(shortcut) else b""
    check(b"tolvane.exe" in lnk.lower() or "tolvane.exe".encode("utf-16-le") in lnk.lower(),
          "the Start menu shortcut %s leads to tolvane.exe" % shortcut)

    command = query(root, APPLICATION_KEY + r"\shell\open\command")
    check(command == '"%s\\tolvane.exe" "%%1"' % location,
          "Applications\\tolvane.exe opens a file with the installed program (%s)" % command)
    check(query(root, APPLICATION_KEY, "FriendlyAppName") == "Tolvane",
          "\"Open with\" names it Tolvane")
    check(key_exists(root, OPEN_WITH_KEY), "every file type offers it: " + OPEN_WITH_KEY)
    for name, value in (("DisplayName", "Tolvane"), ("DisplayVersion", VERSION),
                        ("Publisher", "The Tolvane developers")):
        got = query(root, UNINSTALL_KEY, name)
        check(got == value, "the installed programs' entry has %s %r (got %r)"
              % (name, value, got))
    quiet = query(root, UNINSTALL_KEY, "QuietUninstallString") or ""

    after = classes(root, folder)
    added = {k for k in after if k not in before}
    ours = (root + "\\" + APPLICATION_KEY, root + "\\" + OPEN_WITH_KEY)
    long_root = long_name(root)
    unexpected = {k for k in added
                  if not any(k.lower().startswith(o.replace(root, long_root, 1).lower())
                             for o in ours)}
    parents = {k for k in unexpected
               if k.lower() in (long_root.lower() + r"\software\classes\*",
                                long_root.lower() + r"\software\classes\*\openwithlist",
                                long_root.lower() + r"\software\classes\applications")}
    changed = sorted(k for k in before if k in after and before[k] != after[k])
    check(not (unexpected - parents) and not changed,
          "nothing else under Software\\Classes changed (added %s, changed %s)"
          % (sorted(unexpected - parents), changed))

    if first:
        start_through_open_command(command or "", folder)

    uninstaller = os.path.join(target, "uninstall.exe")
    if os.path.isfile(uninstaller):
        described = version_resource(uninstaller).get("FileDescription", "")
        check("uninstall" in described.lower() and "setup" not in described.lower(),
              "the uninstaller describes itself as the uninstaller (%r)" % described)
        level = execution_level(uninstaller)
        check(level == "asInvoker", "the uninstaller asks for no elevation by itself (%s)" % level)

    # A copy of the help that the program could not remove (it was ended
    # from outside) is the uninstaller's to remove.
    copy = unix_path(expand(HELP_COPY))
    with open(copy, "w") as f:
        f.write("<html></html>")
    check(quiet.lower().endswith(" /s"), "the entry has a quiet uninstall command (%s)" % quiet)
    argv = open_command_argv(quiet, "")
    status, _ = wine(*argv)
    check(status == 0, "the uninstaller starts with status 0 (got %d)" % status)
    # The uninstaller runs on from a copy of itself, and removes the folder last.
    wait_for(lambda: not os.path.exists(target), "the uninstaller to remove %s" % target,
             timeout=60)
    check(not os.path.exists(shortcut), "the Start menu shortcut is gone")
    check(not os.path.exists(copy), "the help's copy left in %s is gone" % HELP_COPY)
    if os.path.exists(copy):
        os.remove(copy)
    for key in (UNINSTALL_KEY, APPLICATION_KEY, OPEN_WITH_KEY):
        check(not key_exists(root, key), "%s\\%s is gone" % (root, key))
    final = classes(root, folder)
    check(final == before, "Software\\Classes is as it was before (left %s, lost %s)"
          % (sorted(set(final) - set(before)), sorted(set(before) - set(final))))


def quiet_uninstall(root):
    """Removes an install in root's mode, if there is one, through its
    entry's quiet command, and waits until its folder is gone."""
    location = query(root, UNINSTALL_KEY, "InstallLocation")
    quiet = query(root, UNINSTALL_KEY, "QuietUninstallString")
    if not location or not quiet:
        return
    target = unix_path(location)
    wine(*open_command_argv(quiet, ""))
    wait_for(lambda: not os.path.exists(target), "the uninstaller to remove %s" % target,
             timeout=60)


def one_mode_at_a_time():
    print("== a second install in the other mode ==", flush=True)
    for first, second in ((MODES[0], MODES[1]), (MODES[1], MODES[0])):
        first_mode, first_root = first[:2]
        second_mode, second_root, programs, start_menu = second
        status, _ = wine(SETUP, "/S", "/" + first_mode)
        check(status == 0, "installed for %s with status 0 (got %d)" % (first_mode, status))
        installed = query(first_root, UNINSTALL_KEY, "InstallLocation")
        folder = unix_path(expand(programs) + r"\Tolvane")
        shortcut = unix_path(expand(start_menu) + "\\" + START_MENU + r"\Tolvane.lnk")
        try:
            status, _ = wine(SETUP, "/S", "/" + second_mode)
            what = "installed for %s, a silent install for %s" % (first_mode, second_mode)
            check(status != 0, "%s ends with a non-zero status (got %d)" % (what, status))
            keys = [key for key in (UNINSTALL_KEY, APPLICATION_KEY, OPEN_WITH_KEY)
                    if key_exists(second_root, key)]
            check(not keys, "%s writes no key (wrote %s)" % (what, keys))
            check(not os.path.exists(folder), "%s makes no folder %s" % (what, folder))
            check(not os.path.exists(shortcut), "%s makes no shortcut %s" % (what, shortcut))
            check(query(first_root, UNINSTALL_KEY, "InstallLocation") == installed,
                  "%s leaves the install for %s as it was" % (what, first_mode))
        finally:
            for root in (second_root, first_root):
                quiet_uninstall(root)


def through_the_pages():
    """The setup program with its window, for the current user: Return on
    each page, the finish page's too. The setup runs elevated here, so its
    finish page must start no Tolvane."""
    print("== the pages of the setup program ==", flush=True)
    level = execution_level(SETUP)
    check(level == "asInvoker", "the setup program asks for no elevation by itself (%s)" % level)
    described = version_resource(SETUP).get("FileDescription", "")
    check("setup" in described.lower(), "the setup program describes itself as such (%r)"
          % described)
    setup = subprocess.Popen(["wine", SETUP, "/CurrentUser"], env=NO_BROWSER,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def next_page():
            window = window_of(r"^Tolvane %s Setup\s*$" % re.escape(VERSION))
            if window:
                subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
                subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for(lambda: setup.poll() is not None, "the setup program to end through its pages",
                 step=next_page, every=3)
        check(setup.returncode == 0, "the setup program ends with status 0 (got %d)"
              % setup.returncode)
        started = tolvane_processes()
        check(not started, "its finish page started no Tolvane from the elevated setup (%s)"
              % started)
    finally:
        if setup.poll() is None:
            setup.kill()
            setup.wait()
        for pid in tolvane_processes():
            os.kill(pid, 9)
        quiet_uninstall("HKCU")


def check_zip(folder):
    print("== the portable zip ==", flush=True)
    top = "tolvane-%s-win32" % VERSION
    with zipfile.ZipFile(ZIP) as archive:
        names = {n for n in archive.namelist() if not n.endswith("/")}
        expected = {top + "/" + n for n in ("tolvane.exe", "tolvane-stats.exe", "Tolvane.hlp",
                                            "README.txt")}
        check(names == expected, "the zip holds %s (got %s)" % (sorted(expected), sorted(names)))
        archive.extractall(folder)
    unpacked = os.path.join(folder, top)
    readme = open(os.path.join(unpacked, "README.txt"), "rb").read()
    check(readme.startswith(b"Tolvane %s for Windows\r\n" % VERSION.encode()),
          "the read-me names the version, in lines that Notepad shows")
    status, out = wine(os.path.join(unpacked, "tolvane-stats.exe"), "--version")
    check(status == 0 and out.strip() == "tolvane-stats " + VERSION,
          "the unpacked tolvane-stats.exe prints its version (%r)" % out)
    values = version_resource(os.path.join(unpacked, "tolvane.exe"))
    check(values.get("ProductVersion") == VERSION, "the unpacked tolvane.exe is version " + VERSION)
    shutil.rmtree(unpacked)


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-setup-")
    CREATED.append(folder)
    check_zip(folder)
    for index, mode in enumerate(MODES):
        install_and_remove(*mode, folder, index == 0)
    one_mode_at_a_time()
    through_the_pages()
    failed_checks()
    print("PASS: installed, started and removed for the current user and for all users, "
          "one mode at a time")


if __name__ == "__main__":
    try:
        main()
    finally:
        for leftover in CREATED:
            shutil.rmtree(leftover, ignore_errors=True)
