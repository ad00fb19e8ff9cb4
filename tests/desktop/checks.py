"""The checks of the tests that drive a real program: each prints ok or FAIL
on a line of its own, the test goes on after a failed one, and
failed_checks() ends it with the number that failed."""
import time

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


# How long a test waits for anything the program does: far beyond what a
# busy machine needs, so that reaching it means the program never did it.
TIMEOUT = 60.0


def wait_for(predicate, what, timeout=TIMEOUT, seen=None, step=None, every=5.0):
    """The predicate's first true value; seen() tells what was there instead.
    step, when given, runs at once and again every `every` seconds while
    the wait goes on (input that may have been lost, sent anew)."""
    start = time.monotonic()
    deadline = start + timeout
    stepped = None
    while True:
        if step and (stepped is None or time.monotonic() - stepped >= every):
            stepped = time.monotonic()
            step()
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SystemExit(f"FAIL timed out after {timeout:.0f} s waiting for {what}" +
                             (f" (saw {seen()})" if seen else ""))
        time.sleep(0.05)


def failed_checks():
    """Ends the test with a failure when a check failed."""
    if failures:
        raise SystemExit(f"{len(failures)} check(s) failed")
