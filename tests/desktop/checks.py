"""The checks of the tests that drive a real program: each prints ok or FAIL
on a line of its own, the test goes on after a failed one, and
failed_checks() ends it with the number that failed."""
import time

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(predicate, what, timeout=30.0, seen=None):
    """The predicate's first true value; seen() tells what was there instead."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit(f"FAIL timed out waiting for {what}" + (f" (saw {seen()})" if seen else ""))


def failed_checks():
    """Ends the test with a failure when a check failed."""
    if failures:
        raise SystemExit(f"{len(failures)} check(s) failed")
