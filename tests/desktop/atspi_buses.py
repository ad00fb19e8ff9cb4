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
