#!/usr/bin/python3
"""The open dialog is the desktop's own where the platform theme provides
one: under Qt's GTK 3 theme on an X server of its own, Ctrl+O opens GTK's
file chooser (its window role says so); without a theme, Qt's own dialog.
Either is cancelled with Esc and leaves the program running.

    native-dialog.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from xsession import Session  # noqa: E402  the desktop tests' private X server
from xwindows import run, window_of  # noqa: E402
from checks import check, failed_checks, wait_for  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])


def role(window):
    found = subprocess.run(["xprop", "-id", window, "WM_WINDOW_ROLE"], capture_output=True,
                           text=True).stdout
    return found.split("=", 1)[1].strip().strip('"') if "=" in found else ""


def main():
    folder = tempfile.mkdtemp(prefix="tolvane-x11-dialog-")
    os.chmod(folder, 0o700)
    session = Session(folder)
    os.environ.update({"DISPLAY": session.env["DISPLAY"], "XDG_RUNTIME_DIR": folder,
                       "QT_QPA_PLATFORM": "xcb", "HOME": folder})
    try:
        for theme, native in (("gtk3", True), ("", False)):
            env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORMTHEME"}
            if theme:
                env["QT_QPA_PLATFORMTHEME"] = theme
            app = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            try:
                window = wait_for(lambda: window_of("^Tolvane$"), "the main window", timeout=60)
                run("xdotool", "windowfocus", "--sync", window)
                run("xdotool", "key", "ctrl+o")
                dialog = wait_for(lambda: window_of("Open"), "the open dialog", timeout=60)
                shown = role(dialog)
                check((shown == "GtkFileChooserDialog") == native,
                      f"theme {theme or 'none'}: the dialog's role is {shown!r}")
                run("xdotool", "windowfocus", "--sync", dialog)
                run("xdotool", "key", "Escape")
                wait_for(lambda: window_of("Open") is None, "the dialog to close", timeout=60)
                check(app.poll() is None, "the program runs on after the dialog")
            finally:
                if app.poll() is None:
                    app.kill()
                    app.wait()
    finally:
        session.end()
        subprocess.run(["rm", "-rf", folder])
    failed_checks()


main()
