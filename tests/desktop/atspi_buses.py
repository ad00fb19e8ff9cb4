"""The buses a screen reader talks to the program on, for the AT-SPI tests."""
import os
import shutil
import subprocess
import tempfile

from xsession import SKIP, Session, fail


def with_a_screen_reader(prefix, data, tools, body):
    """Where the AT-SPI tests run the program: SKIP unless the tools, at-spi2-core
    and pyatspi are there; else, in a private temporary folder (named from
    prefix) that holds the file of bytes data, an X server and the buses of
    its own, with this process their client and no Qt settings of its own.
    Returns body(session, path of the file, env), env the program's
    environment with Qt's AT-SPI bridge forced on."""
    for tool in tools:
        if not shutil.which(tool):
            print("SKIP: %s is not installed (scripts/setup installs it)" % tool)
            return SKIP
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        print("SKIP: at-spi2-core is not installed (scripts/setup installs it)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix=prefix) as folder:
        os.chmod(folder, 0o700)
        path = os.path.join(folder, "aab.bin")
        with open(path, "wb") as f:
            f.write(data)
        session = Session(folder)
        try:
            start_accessibility_buses(session)
            # pyatspi finds the buses through the environment when first imported.
            os.environ.update(session.env)
            for name in [k for k in os.environ if k.startswith("QT_")]:
                del os.environ[name]
            try:
                import pyatspi  # noqa: F401
                from gi.repository import GLib  # noqa: F401
            except ImportError as error:
                print("SKIP: pyatspi cannot be imported (%s); run with /usr/bin/python3" % error)
                return SKIP
            env = dict(session.env)
            env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
            return body(session, path, env)
        finally:
            session.end()


def start_accessibility_buses(session):
    """A private session bus (dbus-launch) and the AT-SPI bus on it, whose
    registry the bus starts when first asked."""
    launched = subprocess.run(["dbus-launch", "--sh-syntax"], env=session.env,
                              capture_output=True, text=True, check=True).stdout
    for line in launched.splitlines():
        name, _, value = line.rstrip(";").partition("=")
        value = value.strip("'")
        if name == "DBUS_SESSION_BUS_ADDRESS":
            session.env[name] = value
        elif name == "DBUS_SESSION_BUS_PID":
            session.pids.append(int(value))
    if "DBUS_SESSION_BUS_ADDRESS" not in session.env:
        fail("dbus-launch gave no bus address: " + launched)
    session.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], quiet=True)


def find_application(app, name="tolvane"):
    """The program's application object on the accessibility bus, or None
    while it has not arrived there; fails if the program has ended."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    if app.poll() is not None:
        fail("the program ended early with status %s" % app.returncode)
    return None


def child_with(parent, role, name=None):
    """The first child of parent with the role (and the name, if given)."""
    for i in range(parent.childCount):
        child = parent.getChildAtIndex(i)
        if child is not None and child.getRole() == role and (
                name is None or child.name == name):
            return child
    return None


def program_nodes(role, names=("tolvane", "Tolvane")):
    """The program's accessible nodes of that role, in tree order."""
    import pyatspi
    found = []

    def walk(node, depth=0):
        if node is None or depth > 12:
            return
        if node.getRole() == role:
            found.append(node)
        for child in node:
            walk(child, depth + 1)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name in names:
            walk(app)
    return found
