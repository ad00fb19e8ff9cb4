"""The buses a screen reader talks to the program on, for the AT-SPI tests."""
import subprocess

from xsession import fail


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
