#!/usr/bin/python3
"""Help after a moved installation, on a real X server.

Installs the build into a temporary prefix, moves the whole prefix
elsewhere, starts the moved program under its own Xvfb and asks for help
with Ctrl+H: the help window must open (a normal window, where a missing
help file gives a dialog). Then, with the help file taken out of the moved
prefix, the same request must give the "not found" message box instead, so
that the check tells the two apart. Both runs end through File > Exit with
status 0.

    relocated-help.py BUILD_DIR
    relocated-help.py --tree PREFIX DATA_FOLDER

With --tree, the installed tree PREFIX (an unpacked package's usr/, say)
is copied instead of installing the build; DATA_FOLDER is the folder its
program was built to look in last (/usr/share/tolvane for the package)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import SKIP, Session, fail, wait_for  # noqa: E402


def window_type(session, window):
    types = session.run("xprop", "-id", window, "_NET_WM_WINDOW_TYPE")
    return set(re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", types))


def ask_for_help(session, program):
    """Starts the program, presses Ctrl+H and gives the kind of window that
    answered, "help" or "message"; closes it and ends the program."""
    app = session.start([program])
    main = wait_for("the main window", lambda: session.windows("Tolvane"))[0]
    session.run("xdotool", "windowfocus", "--sync", main)
    session.run("xdotool", "key", "ctrl+h")
    # The help window and the message box both carry the application title.
    answer = wait_for("an answer to Ctrl+H", lambda: session.windows("Tolvane Help File"))
    if len(answer) != 1:
        fail("%d windows answered Ctrl+H" % len(answer))
    kinds = window_type(session, answer[0])
    if "DIALOG" in kinds:
        kind = "message"
        session.run("xdotool", "windowfocus", "--sync", answer[0])
        session.run("xdotool", "key", "Return")
        wait_for("the message box to close", lambda: not session.windows("Tolvane Help File"))
    elif "NORMAL" in kinds:
        kind = "help"
    else:
        fail("the answer is a window of type %s" % kinds)
    session.exit_through_file_menu(main, app)
    return kind


def configured_data_folder(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_INSTALL_PREFIX:"):
                return os.path.join(line.split("=", 1)[1].strip(), "share", "tolvane")
    return None


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--tree":
        tree, configured = os.path.abspath(sys.argv[2]), sys.argv[3]
    elif len(sys.argv) == 2:
        build = os.path.abspath(sys.argv[1])
        tree, configured = None, configured_data_folder(build)
    else:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "xdotool", "xprop"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/setup installs it)" % tool)
            return SKIP
    with tempfile.TemporaryDirectory(prefix="tolvane-moved-") as folder:
        os.chmod(folder, 0o700)
        prefix = os.path.join(folder, "prefix")
        if tree:
            shutil.copytree(tree, prefix, symlinks=True)
        else:
            subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
        moved = os.path.join(folder, "elsewhere", "tolvane")
        os.makedirs(os.path.dirname(moved))
        os.rename(prefix, moved)
        program = os.path.join(moved, "bin", "tolvane")
        help_file = os.path.join(moved, "share", "tolvane", "Tolvane.hlp")
        if os.path.exists(os.path.join(moved, "bin", "Tolvane.hlp")):
            fail("the help file was installed beside the program: this test would prove nothing")

        session = Session(folder)
        try:
            kind = ask_for_help(session, program)
            if kind != "help":
                fail("the moved program did not find %s" % help_file)
            print("moved prefix: the help window opened")
            if configured and os.path.exists(os.path.join(configured, "Tolvane.hlp")):
                print("the configured folder %s holds a help file: no check without one"
                      % configured)
            else:
                os.remove(help_file)
                kind = ask_for_help(session, program)
                if kind != "message":
                    fail("without its help file the moved program still opened a help window")
                print("without the help file: the message box")
        finally:
            session.end()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
